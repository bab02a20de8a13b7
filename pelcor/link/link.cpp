#include "link/link.h"

namespace pelcor {

Link::~Link() {
  if (port_ && port_->IsOpen()) port_->Close();
  port_.reset();
}

PrinterPort* Link::OpenPort() const {
  return (port_ && port_->IsOpen()) ? port_.get() : nullptr;
}

}  // namespace pelcor
