/*
 * Hands out spare easy handles last in, first out, and makes one only when none is spare.
 */
#include "platform/http/client/curl_handle_pool.h"

namespace tembrel {

CurlHandlePool::CurlHandlePool(std::size_t capacity) : m_capacity(capacity)
{
    // give() pushes only below capacity, so this storage never has to grow.
    m_spare.reserve(capacity);
}

CurlHandlePool::~CurlHandlePool()
{
    // Only spares are freed here; a handle still taken out is its holder's to free.
    for (CURL *easy : m_spare) {
        curl_easy_cleanup(easy);
    }
}

CURL *CurlHandlePool::take()
{
    if (m_spare.empty()) {
        return curl_easy_init();
    }
    CURL *easy = m_spare.back();
    m_spare.pop_back();
    return easy;
}

void CurlHandlePool::give(CURL *easy)
{
    if (!easy) {
        return;
    }
    if (m_spare.size() >= m_capacity) {
        curl_easy_cleanup(easy);
        return;
    }
    curl_easy_reset(easy);
    m_spare.push_back(easy);
}

} // namespace tembrel
