// fmt 9 declares no explicit instantiation of its formatting engine, so every file that formats
// (each log line does) built it again, some 5 s a file; this makes each use the shared library's.
// Not under clang: it mangles that template's signature unlike the gcc-built library (no link).
#pragma once

#include <fmt/format.h>

#if FMT_VERSION < 100000 && !defined(FMT_HEADER_ONLY) && !defined(__clang__)
FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                                              basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<char>)>,
                                              locale_ref);
}  // namespace detail
FMT_END_NAMESPACE
#endif
