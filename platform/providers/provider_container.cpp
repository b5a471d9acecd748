/*
 * Builds, caches, rebuilds and tears down the elements behind providers. A new value marks the
 * watchers dirty and queues a flush; that flush, or a read that comes sooner, refreshes an
 * element's dependencies before deciding whether to rebuild it. m_elements owns the elements, and
 * m_creationOrder points at those whose first build succeeded, so an element must leave the order
 * before it leaves the map.
 */
#include "platform/providers/provider_container.h"

#include "platform/errors/error_text.h"
#include "platform/log/log.h"

#include <algorithm>

namespace tembrel {

namespace {

const QString logArea = QStringLiteral("providers");

// Rebuilds that keep making each other dirty would otherwise spin the loop forever.
constexpr int maxFlushPasses = 100;

} // namespace

// --- ElementBase ---

namespace detail {

ElementBase::ElementBase(ProviderContainer &container, ProviderKey key, QString name)
    : m_container(container), m_key(std::move(key)), m_name(std::move(name))
{
}

ElementBase::~ElementBase() = default;

QString ElementBase::describe() const
{
    return m_name.isEmpty() ? QStringLiteral("a provider") : QStringLiteral("provider \"%1\"").arg(m_name);
}

void ElementBase::markDirty()
{
    m_dirty = true;
    m_container.scheduleFlush();
}

void ElementBase::build()
{
    m_building = true;
    // Cleared before the builder runs, so that an invalidation made during the build survives it
    // and causes another rebuild.
    m_dirty = false;
    // Resets the flag when the builder throws too; left set, refresh() would take the element for
    // one still building and not rebuild it again.
    struct Done
    {
        bool &building;
        ~Done() { building = false; }
    } done{m_building};
    buildValue(Ref(*this));
}

std::vector<DisposeAction> ElementBase::tearDown()
{
    ++m_generation;
    releaseBuild();
    while (!m_subscriptions.empty()) {
        Subscription last = std::move(m_subscriptions.back());
        m_subscriptions.pop_back();
    }
    for (const auto &dependency : std::exchange(m_watched, {}))
        if (dependency)
            std::erase(dependency->m_watchers, QPointer<ElementBase>(this));
    auto actions = std::exchange(m_disposeActions, {});
    std::reverse(actions.begin(), actions.end());
    return actions;
}

void ElementBase::watch(ElementBase &dependency)
{
    if (std::find(m_watched.begin(), m_watched.end(), &dependency) != m_watched.end())
        return;
    m_watched.emplace_back(&dependency);
    dependency.m_watchers.emplace_back(this);
}

void ElementBase::valueChanged()
{
    // markDirty() sets a flag and queues a flush but rebuilds nothing here, so the list cannot
    // change under this loop.
    for (const auto &watcher : m_watchers)
        if (watcher)
            watcher->markDirty();
}

} // namespace detail

// --- Ref ---

bool Ref::isCurrent() const
{
    return m_element && m_element->generation() == m_generation && !m_element->container().isDisposed();
}

detail::ElementBase &Ref::current() const
{
    if (!isCurrent())
        throw StateError(QStringLiteral("a provider reference was used after its provider was rebuilt or disposed"));
    return *m_element;
}

void Ref::invalidateSelf() const
{
    current().markDirty();
}

// The action runs after tearDown() has raised the generation, so it cannot use this Ref and must
// capture what it needs.
void Ref::onDispose(std::function<void()> action) const
{
    current().addDisposeAction(std::move(action));
}

void Ref::onDisposeAsync(std::function<QCoro::Task<>()> action) const
{
    current().addDisposeAction(std::move(action));
}

// --- ProviderContainer ---

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides, QObject *parent)
    : QObject(parent), m_overrides(std::move(overrides))
{
}

ProviderContainer::~ProviderContainer()
{
    m_disposed = true;
    while (!m_creationOrder.empty()) {
        detail::ElementBase *element = m_creationOrder.back();
        m_creationOrder.pop_back();
        runNow(element->tearDown());
        const detail::ProviderKey key = element->key();
        m_elements.erase(key);
    }
}

QCoro::Task<> ProviderContainer::dispose()
{
    if (m_disposed)
        co_return;
    // Set before the first wait: a second call returns at once, without waiting for the first to
    // finish.
    m_disposed = true;
    // The container may be destroyed during a wait; its destructor then ends the remaining
    // elements and this loop stops.
    QPointer<ProviderContainer> self(this);
    while (self && !self->m_creationOrder.empty()) {
        detail::ElementBase *last = self->m_creationOrder.back();
        self->m_creationOrder.pop_back();
        const auto actions = last->tearDown();
        const detail::ProviderKey key = last->key();
        // Taken out of the map, the element stays alive in this coroutine until its actions have
        // finished.
        auto node = self->m_elements.extract(key);
        for (const auto &action : actions) {
            if (const auto *now = std::get_if<std::function<void()>>(&action)) {
                guard(logArea, *now);
                continue;
            }
            try {
                co_await std::get<std::function<QCoro::Task<>()>>(action)();
            } catch (...) {
                logUncaught(logArea, std::current_exception());
            }
        }
        // The element (and the value it holds) ends here, after its actions.
    }
}

detail::ElementBase *ProviderContainer::find(const detail::ProviderKey &key) const
{
    const auto it = m_elements.find(key);
    return it == m_elements.end() ? nullptr : it->second.get();
}

const ProviderOverride *ProviderContainer::overrideFor(const detail::ProviderKey &key) const
{
    // An override for the exact key wins over one for its family, wherever each stands in the
    // list. With overrides for a family and for its member 3, member 3 gets its own builder and
    // member 4 the family's.
    const ProviderOverride *forFamily = nullptr;
    for (const auto &replacement : m_overrides) {
        if (replacement.m_builder && replacement.m_key == key)
            return &replacement;
        if (replacement.m_memberBuilder && key.arg && replacement.m_key.id == key.id)
            forFamily = &replacement;
    }
    return forFamily;
}

std::shared_ptr<const void> ProviderContainer::builderOf(const ProviderOverride &replacement,
                                                         const detail::ProviderKey &key)
{
    return replacement.m_builder ? replacement.m_builder : replacement.m_memberBuilder(*key.arg);
}

void ProviderContainer::checkOpen() const
{
    if (m_disposed)
        throw StateError(QStringLiteral("the provider container has been disposed"));
}

void ProviderContainer::adopt(std::unique_ptr<detail::ElementBase> element)
{
    detail::ElementBase &created = *element;
    // Stored before it is built, so that a builder that reads its own provider finds this element
    // and refresh() throws; otherwise each read would create another.
    m_elements.emplace(created.key(), std::move(element));
    try {
        created.build();
    } catch (...) {
        // A provider whose builder failed is not kept: the next read tries again.
        runNow(created.tearDown());
        const detail::ProviderKey key = created.key();
        m_elements.erase(key);
        throw;
    }
    // Added after the build: when A's builder reads B for the first time, the order becomes B, A,
    // and disposal from the back ends A first.
    m_creationOrder.push_back(&created);
}

void ProviderContainer::refresh(detail::ElementBase &element)
{
    if (element.isBuilding()) {
        // Read again while rebuilding (by a listener of its new value): the value being replaced is the answer.
        if (!element.holdsValue())
            throw StateError(QStringLiteral("%1 depends on itself").arg(element.describe()));
        return;
    }
    // Dependencies come first because rebuilding one can mark this element dirty. If C watches B,
    // B watches A and only A is dirty, reading C rebuilds A, which marks B, whose rebuild marks C.
    for (const auto &dependency : element.watched())
        if (dependency)
            refresh(*dependency);
    if (element.isDirty())
        rebuild(element);
}

void ProviderContainer::rebuild(detail::ElementBase &element)
{
    runNow(element.tearDown());
    // When the builder throws, the provider keeps its previous value; the error goes to the reader.
    element.build();
}

void ProviderContainer::scheduleFlush()
{
    if (m_flushScheduled || m_disposed)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

void ProviderContainer::flush()
{
    m_flushScheduled = false;
    for (int pass = 0; pass < maxFlushPasses; ++pass) {
        bool rebuilt = false;
        // An index, because a rebuild can make new providers and grow the vector, which would
        // invalidate iterators. Watchers marked dirty earlier in the order are left for the next
        // pass.
        for (std::size_t i = 0; i < m_creationOrder.size() && !m_disposed; ++i) {
            detail::ElementBase *element = m_creationOrder[i];
            if (!element->isDirty())
                continue;
            rebuilt = true;
            try {
                refresh(*element);
            } catch (...) {
                logLine(logArea, QStringLiteral("%1 failed to rebuild: %2")
                                     .arg(element->describe(), errorText(std::current_exception())));
            }
        }
        if (!rebuilt || m_disposed)
            return;
    }
    logLine(logArea, QStringLiteral("providers keep invalidating each other; rebuilding stopped"));
}

// Asynchronous actions are started, not awaited, so after a rebuild they may still be running
// beside the new build.
void ProviderContainer::runNow(std::vector<detail::DisposeAction> actions)
{
    for (auto &action : actions) {
        if (auto *now = std::get_if<std::function<void()>>(&action))
            guard(logArea, *now);
        else
            guard(logArea, [&] { spawn(logArea, std::get<std::function<QCoro::Task<>()>>(action)()); });
    }
}

} // namespace tembrel
