/*
 * Turns the exception that ended a task into its error text, rethrowing it to find its type.
 */
#include "korvid/runtime/task.h"

#include <boost/asio/error.hpp>

namespace korvid::rt::detail {

std::string describe_exception(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& err) {
    // This handler stands before the std::exception one, which would also match system_error and
    // hide the cancellation.
    if (err.code() == asio::error::operation_aborted) return "task cancelled";
    return std::string("task failed: ") + err.what();
  } catch (const std::exception& err) {
    return std::string("task failed: ") + err.what();
  } catch (...) {
    return "task failed: unknown exception";
  }
}

}  // namespace korvid::rt::detail
