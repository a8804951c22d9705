/*
 * Both overloads put text in front of an error's message and keep its kind; the const one changes
 * a copy.
 */
#include "korvid/util/result.h"

namespace korvid {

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
