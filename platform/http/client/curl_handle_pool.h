#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <vector>

namespace tembrel {

// The easy handles of one client's finished requests, reset and kept for its next ones: creating and freeing a
// handle per request costs more than resetting one. A reset puts back every option curl_easy_init gives; the
// handle keeps only what curl keeps across a reset (its DNS and TLS session caches), never a previous request's
// URL, method, headers, body, callbacks or TLS settings. Every request sets all of those again.
class CurlHandlePool
{
public:
    explicit CurlHandlePool(std::size_t capacity);
    ~CurlHandlePool();
    CurlHandlePool(const CurlHandlePool &) = delete;
    CurlHandlePool &operator=(const CurlHandlePool &) = delete;

    // A kept handle, else a new one; null when curl cannot make one.
    CURL *take();
    // Takes a handle that no multi handle holds any more: reset and kept, or freed when the pool is full. Null is
    // ignored.
    void give(CURL *easy);

private:
    std::size_t m_capacity;
    std::vector<CURL *> m_spare;
};

} // namespace tembrel
