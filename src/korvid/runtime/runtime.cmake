korvid_library(korvid_runtime
  SOURCES asio_impl.cpp pool.cpp select.cpp semaphore.cpp task.cpp time.cpp waker.cpp
  DEPS korvid_util Boost::headers Threads::Threads)
target_compile_definitions(korvid_runtime PUBLIC BOOST_ASIO_SEPARATE_COMPILATION BOOST_ASIO_NO_DEPRECATED)
