// The state a pick helper owns behind its pointer, shared by the files that pick.
#pragma once

#include <vector>

#include "model/InstancePath.h"
#include "viewport/PickHelper.h"

namespace viewport {

struct PickHelper::State {
  /// Not owned; null makes every pick fail.
  const View* view = nullptr;
  /// Leafless path of the context being edited; only elements inside it are picked.
  model::InstancePath activePath;
  /// The last point pick's result, best first.
  std::vector<PickHit> hits;
};

}  // namespace viewport
