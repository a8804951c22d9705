// Beast and Asio SSL are compiled here, once for the program, apart from the code that uses
// them so that an edit of the WebSocket client does not rebuild them.
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
