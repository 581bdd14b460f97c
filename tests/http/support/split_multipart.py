#!/usr/bin/env python3
"""Splits a multipart/form-data body with Python's email parser, for the feedback tests.

Usage: split_multipart.py BODY_FILE CONTENT_TYPE [OUT_FOLDER]
Prints one JSON object per part: its form name, file name, content type, byte count and the
SHA-256 of its bytes. With OUT_FOLDER each part's bytes are also written there, named by its
form name.
"""
import email.parser
import email.policy
import hashlib
import json
import sys


def main():
    body_path, content_type = sys.argv[1], sys.argv[2]
    with open(body_path, "rb") as f:
        body = f.read()
    head = ("Content-Type: %s\r\nMIME-Version: 1.0\r\n\r\n" % content_type).encode()
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    if not message.is_multipart():
        sys.exit("not multipart")
    for part in message.iter_parts():
        payload = part.get_payload(decode=True) or b""
        name = part.get_param("name", header="content-disposition")
        if len(sys.argv) > 3 and name and name.isalnum():
            with open("%s/%s" % (sys.argv[3], name), "wb") as out:
                out.write(payload)
        print(json.dumps({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "type": part.get_content_type(),
            "bytes": len(payload),
            "sha256": hashlib.sha256(payload).hexdigest(),
        }))


if __name__ == "__main__":
    main()
