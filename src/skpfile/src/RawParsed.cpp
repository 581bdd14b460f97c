// The empty raw parse record that both producers start from.
#include "skpfile/RawParsed.h"

namespace skpfile {

RawParsed::RawParsed() {
  root.guid = "ROOT";
  root.name = "ROOT_MODEL";
}

}  // namespace skpfile
