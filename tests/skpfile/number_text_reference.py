#!/usr/bin/env python3
"""Reference for the attribute number text: prints COUNT random doubles as
'<16 hex digits of the bits> <text>' lines. repr() gives the shortest round-trip digits; the
text is then the plain or the exponent form of those digits, whichever is shorter (plain on a
tie), with at least two exponent digits."""
import random
import struct
import sys


def digits_and_exponent(value):
    """Shortest digits d1d2...dn and exponent e with value = 0.d1...dn * 10**e."""
    text = repr(abs(value))
    mantissa, _, exp = text.partition("e")
    exponent = int(exp) if exp else 0
    whole, _, fraction = mantissa.partition(".")
    digits = (whole + fraction).lstrip("0")
    point = len(whole) + exponent  # position of the decimal point within whole+fraction
    point -= len(whole + fraction) - len((whole + fraction).lstrip("0"))
    digits = digits.rstrip("0") or "0"
    return digits, point


def plain(digits, point):
    if point <= 0:
        return "0." + "0" * (-point) + digits
    if point >= len(digits):
        return digits + "0" * (point - len(digits))
    return digits[:point] + "." + digits[point:]


def exponent_form(digits, point):
    mantissa = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    e = point - 1
    return "%se%s%02d" % (mantissa, "-" if e < 0 else "+", abs(e))


def number_text(value):
    if value == 0:
        return "-0" if struct.pack(">d", value)[0] & 0x80 else "0"
    digits, point = digits_and_exponent(value)
    a, b = plain(digits, point), exponent_form(digits, point)
    text = a if len(a) <= len(b) else b
    return ("-" if value < 0 else "") + text


def random_double(rng):
    kind = rng.randrange(4)
    if kind == 0:  # any finite bit pattern
        while True:
            bits = rng.getrandbits(64)
            value = struct.unpack(">d", bits.to_bytes(8, "big"))[0]
            if value == value and abs(value) != float("inf"):
                return value
    if kind == 1:  # short decimals at every magnitude
        return float("%de%d" % (rng.randrange(-99999, 100000), rng.randrange(-30, 30)))
    if kind == 2:  # integers
        return float(rng.randrange(-10**rng.randrange(1, 22), 10**rng.randrange(1, 22)))
    return rng.uniform(-1e6, 1e6)


def main():
    count = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]))
    out = []
    for _ in range(count):
        value = random_double(rng)
        bits = struct.pack(">d", value).hex()
        out.append("%s %s" % (bits, number_text(value)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
