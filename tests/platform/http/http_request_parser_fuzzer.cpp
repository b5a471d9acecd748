// libFuzzer target for the request parser: every input must parse without a sanitizer report, and feeding it in
// pieces must give the outcome of parsing it whole (except that a broken head fed in pieces may still be waiting for
// its end, or be refused as too large, where the whole one is refused at once as malformed).
#include "platform/http/http_request_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Small enough that the fuzzer reaches the head limit often.
constexpr std::size_t kFuzzHeaderLimit = 512;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the piece size of the incremental run; the rest is the request.
    const std::size_t step = data[0] % 16 + 1;
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);

    const tembrel::RequestParseResult whole = tembrel::parseRequest(bytes, kFuzzHeaderLimit);
    check(whole.consumed <= bytes.size());
    for (const auto &item : tembrel::decodeQuery(bytes))
        check(item.name.size() + item.value.size() <= bytes.size());

    tembrel::HttpRequestParser parser(kFuzzHeaderLimit);
    std::string pending;
    std::string body;
    std::size_t consumed = 0;
    for (std::size_t offset = 0; offset < bytes.size() && !parser.failed() && !parser.messageComplete();
         offset += step) {
        pending.append(bytes.substr(offset, step));
        const std::size_t used = parser.feed(pending, [&body](std::string_view piece) { body.append(piece); });
        check(used <= pending.size());
        pending.erase(0, used);
        consumed += used;
    }
    switch (whole.status) {
    case tembrel::ParseStatus::Complete:
        check(parser.messageComplete() && body == whole.body && consumed == whole.consumed);
        break;
    case tembrel::ParseStatus::Error:
        check(!parser.messageComplete());
        break;
    case tembrel::ParseStatus::Incomplete:
        check(!parser.failed() && !parser.messageComplete());
        break;
    }
    return 0;
}
