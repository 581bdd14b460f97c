#include "application/DocumentSession.h"
#include "application/FrameRecording.h"
#include "application/src/session/SessionData.h"

namespace application {

drawing::FrameSnapshot DocumentSession::BuildFrameSnapshot() {
  return data_->view.Snapshot();
}

}  // namespace application
