// The REST side of the fake futures exchange over a FeedBook: exchange information, the 24-hour
// ticker, the depth snapshot of the book as it stands, empty history pages.
#pragma once

#include <mutex>

#include "feed_book.h"
#include "support/fake_binance.h"

namespace korvid::feed {

// `book` is read under `mutex` and must outlive the server.
void serve_feed_rest(test::FakeHttpServer& rest, const FeedBook& book, std::mutex& mutex);

}  // namespace korvid::feed
