#include "platform/json/dom_builder.h"

#include <algorithm>

namespace tembrel::json {
namespace {

// Below this many keys a linear look-up is cheaper than keeping an index.
constexpr std::size_t kIndexFromKeys = 32;

} // namespace

bool DomBuilder::key(string_t &key)
{
    Frame &frame = m_stack.back();
    auto &members = frame.members;
    std::size_t at = members.size();
    if (members.size() < kIndexFromKeys) {
        const auto it = std::find_if(members.begin(), members.end(), [&](const auto &m) { return m.first == key; });
        at = static_cast<std::size_t>(it - members.begin());
    } else {
        if (frame.keyIndex.empty()) {
            for (std::size_t i = 0; i < members.size(); ++i)
                frame.keyIndex.emplace(members[i].first, i);
        }
        if (const auto it = frame.keyIndex.find(key); it != frame.keyIndex.end())
            at = it->second;
        else
            frame.keyIndex.emplace(key, at);
    }
    if (at == members.size())
        members.emplace_back(std::move(key), nullptr);
    m_slot = &members[at].second;
    return true;
}

bool DomBuilder::put(Json value)
{
    if (m_stack.empty()) {
        m_root = std::move(value);
        return true;
    }
    Json &container = *m_stack.back().container;
    if (container.is_array())
        container.get_ptr<Json::array_t *>()->push_back(std::move(value));
    else
        *m_slot = std::move(value);
    return true;
}

bool DomBuilder::open(Json container)
{
    if (m_stack.size() >= static_cast<std::size_t>(kMaxDepth))
        return fail("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
    put(std::move(container));
    // The new container is the last value put: the root, the array's last element or the member slot. It stays
    // in place while it is open, because its parent grows only after it has closed.
    Json *opened = &m_root;
    if (!m_stack.empty()) {
        Json &parent = *m_stack.back().container;
        opened = parent.is_array() ? &parent.get_ptr<Json::array_t *>()->back() : m_slot;
    }
    m_stack.push_back(Frame{opened, {}, {}});
    return true;
}

bool DomBuilder::close()
{
    Frame &frame = m_stack.back();
    if (frame.container->is_object()) {
        Json::object_t::Container &object = *frame.container->get_ptr<Json::object_t *>();
        object.reserve(frame.members.size());
        for (auto &[key, value] : frame.members)
            object.emplace_back(std::move(key), std::move(value));
    }
    m_stack.pop_back();
    return true;
}

bool DomBuilder::fail(std::string reason)
{
    m_error = std::move(reason);
    return false;
}

} // namespace tembrel::json
