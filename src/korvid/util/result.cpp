#include "korvid/util/result.h"

namespace korvid {

const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Other: return "other";
    case ErrorKind::Io: return "io";
    case ErrorKind::Invalid: return "invalid";
    case ErrorKind::NotFound: return "not found";
    case ErrorKind::Busy: return "busy";
    case ErrorKind::Closed: return "closed";
    case ErrorKind::Timeout: return "timeout";
    case ErrorKind::Network: return "network";
    case ErrorKind::Poisoned: return "poisoned";
  }
  return "other";
}

Error Error::context(std::string_view what) const& {
  Error e = *this;
  return std::move(e).context(what);
}

Error Error::context(std::string_view what) && {
  std::string msg;
  msg.reserve(what.size() + 2 + message.size());
  msg.append(what).append(": ").append(message);
  message = std::move(msg);
  return std::move(*this);
}

}  // namespace korvid
