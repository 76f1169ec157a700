/*
 * Keeps a bounded list of debug messages that callers add and read back by index. Every message
 * goes through Post, which tests it against the top filter of a stack, counts it as allowed or
 * denied, drops the oldest entry when the list is full and finally breaks if its severity asks for
 * it. The filter methods edit or swap that top filter and so affect later messages only. One mutex
 * guards all of this state, and each public method takes it for itself.
 */
#include "platform/d3d12/InfoQueue.h"

#include "platform/d3d12/Runtime.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>

namespace standin::d3d12 {
namespace {

const char* SeverityName(D3D12_MESSAGE_SEVERITY severity)
{
    switch (severity) {
    case D3D12_MESSAGE_SEVERITY_CORRUPTION:
        return "CORRUPTION";
    case D3D12_MESSAGE_SEVERITY_ERROR:
        return "ERROR";
    case D3D12_MESSAGE_SEVERITY_WARNING:
        return "WARNING";
    case D3D12_MESSAGE_SEVERITY_INFO:
        return "INFO";
    default:
        return "MESSAGE";
    }
}

// A break only makes sense with a debugger attached; otherwise it would kill
// the program, so it is reported instead.
bool DebuggerAttached()
{
    // Linux gives the tracing process here, with 0 for none. The number starts after the ten
    // characters of the field name, and atoi skips the blank before it. If the file can't be
    // opened the loop never runs and the answer is false.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    return false;
}

// A null pointer gives an empty vector, whatever the count says.
template <class T>
std::vector<T> ToVector(const T* items, UINT count)
{
    return items ? std::vector<T>(items, items + count) : std::vector<T>{};
}

template <class T>
bool Contains(const std::vector<T>& items, T value)
{
    return std::find(items.begin(), items.end(), value) != items.end();
}

} // namespace

InfoQueue::InfoQueue()
{
    // Hands out a raw pointer to this object, which the destructor has to withdraw before the
    // members are gone.
    RegisterInfoQueue(this);
}
InfoQueue::~InfoQueue()
{
    UnregisterInfoQueue(this);
}

bool InfoQueue::Implements(REFIID riid) const
{
    return riid == __uuidof(ID3D12InfoQueue);
}

// Copies the caller's arrays, so they need not outlive the call that passed the filter.
InfoQueue::Filter InfoQueue::Copy(const D3D12_INFO_QUEUE_FILTER& f)
{
    Filter out;
    out.allowCategories = ToVector(f.AllowList.pCategoryList, f.AllowList.NumCategories);
    out.allowSeverities = ToVector(f.AllowList.pSeverityList, f.AllowList.NumSeverities);
    out.allowIds = ToVector(f.AllowList.pIDList, f.AllowList.NumIDs);
    out.denyCategories = ToVector(f.DenyList.pCategoryList, f.DenyList.NumCategories);
    out.denySeverities = ToVector(f.DenyList.pSeverityList, f.DenyList.NumSeverities);
    out.denyIds = ToVector(f.DenyList.pIDList, f.DenyList.NumIDs);
    return out;
}

// Deny lists win over allow lists, and an empty allow list sets no restriction. A message must
// satisfy every allow list that has entries: with allowed severities {ERROR} and no other list, an
// ERROR of any category passes and a WARNING does not.
bool InfoQueue::Passes(const Filter& f, const Stored& m)
{
    if (Contains(f.denyCategories, m.category) || Contains(f.denySeverities, m.severity) || Contains(f.denyIds, m.id))
        return false;
    if (!f.allowCategories.empty() && !Contains(f.allowCategories, m.category))
        return false;
    if (!f.allowSeverities.empty() && !Contains(f.allowSeverities, m.severity))
        return false;
    if (!f.allowIds.empty() && !Contains(f.allowIds, m.id))
        return false;
    return true;
}

void InfoQueue::Post(D3D12_MESSAGE_CATEGORY category, D3D12_MESSAGE_SEVERITY severity, D3D12_MESSAGE_ID id,
                     const std::string& text)
{
    // Decided under the lock but acted on after it, so the mutex is not held while the process
    // stops in a debugger.
    bool shouldBreak = false;
    {
        std::lock_guard lock(mutex_);
        Stored message{category, severity, id, text};
        if (!Passes(storageFilters_.back(), message)) {
            ++denied_;
            return;
        }
        ++allowed_;
        // With a limit of 3 and A, B, C stored, adding D leaves B, C, D and counts one discard.
        // The index of each remaining message drops by one.
        if (messages_.size() >= limit_) {
            messages_.erase(messages_.begin());
            ++discarded_;
        }
        messages_.push_back(std::move(message));
        // The range test comes first because the severity is used as an array index. Denied
        // messages have already returned, so they never break.
        shouldBreak = static_cast<unsigned>(severity) < 5 && breakOn_[severity];
    }
    if (shouldBreak) {
        if (DebuggerAttached())
            std::raise(SIGTRAP);
        else
            std::cerr << "[d3d12] break on " << SeverityName(severity) << ": " << text << '\n';
    }
}

HRESULT InfoQueue::SetMessageCountLimit(UINT64 limit)
{
    std::lock_guard lock(mutex_);
    limit_ = limit == UINT64(-1) ? UINT64(-1) : limit;
    return S_OK;
}
void InfoQueue::ClearStoredMessages()
{
    std::lock_guard lock(mutex_);
    messages_.clear();
}
// Works in two calls: with a null message it reports the size needed and returns S_FALSE, then the
// caller passes a buffer of at least that size. For the text "abc" that is the struct plus 4
// bytes, one of them for the terminator.
HRESULT InfoQueue::GetMessage(UINT64 index, D3D12_MESSAGE* message, SIZE_T* byteLength)
{
    if (!byteLength)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (index >= messages_.size())
        return E_INVALIDARG;
    const Stored& m = messages_[index];
    const SIZE_T needed = sizeof(D3D12_MESSAGE) + m.text.size() + 1;
    if (!message) {
        *byteLength = needed;
        return S_FALSE;
    }
    if (*byteLength < needed)
        return E_INVALIDARG;
    // The text goes right behind the struct in the caller's buffer, so pDescription stays valid as
    // long as that buffer does, even if the stored message is dropped.
    char* text = reinterpret_cast<char*>(message + 1);
    std::memcpy(text, m.text.c_str(), m.text.size() + 1);
    message->Category = m.category;
    message->Severity = m.severity;
    message->ID = m.id;
    message->pDescription = text;
    message->DescriptionByteLength = m.text.size() + 1;
    return S_OK;
}
UINT64 InfoQueue::GetNumMessagesAllowedByStorageFilter()
{
    std::lock_guard lock(mutex_);
    return allowed_;
}
UINT64 InfoQueue::GetNumMessagesDeniedByStorageFilter()
{
    std::lock_guard lock(mutex_);
    return denied_;
}
UINT64 InfoQueue::GetNumStoredMessages()
{
    std::lock_guard lock(mutex_);
    return messages_.size();
}
UINT64 InfoQueue::GetNumStoredMessagesAllowedByRetrievalFilter()
{
    // Retrieval filters are not supported, so all stored messages count. No lock is taken here
    // because the called method takes it, and the mutex is not recursive.
    return GetNumStoredMessages();
}
UINT64 InfoQueue::GetNumMessagesDiscardedByMessageCountLimit()
{
    std::lock_guard lock(mutex_);
    return discarded_;
}
UINT64 InfoQueue::GetMessageCountLimit()
{
    std::lock_guard lock(mutex_);
    return limit_;
}

HRESULT InfoQueue::AddStorageFilterEntries(D3D12_INFO_QUEUE_FILTER* filter)
{
    if (!filter)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    Filter add = Copy(*filter);
    // Only the top filter grows. A first entry in an empty allow list narrows it from everything
    // to that entry alone.
    Filter& top = storageFilters_.back();
    auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(top.allowCategories, add.allowCategories);
    append(top.allowSeverities, add.allowSeverities);
    append(top.allowIds, add.allowIds);
    append(top.denyCategories, add.denyCategories);
    append(top.denySeverities, add.denySeverities);
    append(top.denyIds, add.denyIds);
    return S_OK;
}
HRESULT InfoQueue::GetStorageFilter(D3D12_INFO_QUEUE_FILTER*, SIZE_T*)
{
    return E_NOTIMPL;
}
void InfoQueue::ClearStorageFilter()
{
    std::lock_guard lock(mutex_);
    // Resets the top filter in place; the stack keeps its depth.
    storageFilters_.back() = Filter{};
}
HRESULT InfoQueue::PushEmptyStorageFilter()
{
    std::lock_guard lock(mutex_);
    // Filters below the top are not consulted, so everything passes until this one is changed or
    // popped.
    storageFilters_.push_back(Filter{});
    return S_OK;
}
HRESULT InfoQueue::PushCopyOfStorageFilter()
{
    std::lock_guard lock(mutex_);
    storageFilters_.push_back(storageFilters_.back());
    return S_OK;
}
HRESULT InfoQueue::PushStorageFilter(D3D12_INFO_QUEUE_FILTER* filter)
{
    if (!filter)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    storageFilters_.push_back(Copy(*filter));
    return S_OK;
}
void InfoQueue::PopStorageFilter()
{
    std::lock_guard lock(mutex_);
    // The bottom filter stays, because other methods call back() without checking for an empty
    // stack.
    if (storageFilters_.size() > 1)
        storageFilters_.pop_back();
}
UINT InfoQueue::GetStorageFilterStackSize()
{
    std::lock_guard lock(mutex_);
    return static_cast<UINT>(storageFilters_.size());
}
HRESULT InfoQueue::AddMessage(D3D12_MESSAGE_CATEGORY category, D3D12_MESSAGE_SEVERITY severity, D3D12_MESSAGE_ID id,
                              LPCSTR description)
{
    // A null description becomes empty text, since a std::string must not be built from a null
    // pointer.
    Post(category, severity, id, description ? description : "");
    return S_OK;
}
HRESULT InfoQueue::AddApplicationMessage(D3D12_MESSAGE_SEVERITY severity, LPCSTR description)
{
    return AddMessage(D3D12_MESSAGE_CATEGORY_APPLICATION_DEFINED, severity, D3D12_MESSAGE_ID_UNKNOWN, description);
}
HRESULT InfoQueue::SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY severity, BOOL enable)
{
    // Rejects values that would index past the end of breakOn_.
    if (static_cast<unsigned>(severity) >= 5)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    breakOn_[severity] = enable != FALSE;
    return S_OK;
}
BOOL InfoQueue::GetBreakOnSeverity(D3D12_MESSAGE_SEVERITY severity)
{
    std::lock_guard lock(mutex_);
    return static_cast<unsigned>(severity) < 5 && breakOn_[severity];
}
void InfoQueue::SetMuteDebugOutput(BOOL mute)
{
    std::lock_guard lock(mutex_);
    mute_ = mute != FALSE;
}
BOOL InfoQueue::GetMuteDebugOutput()
{
    std::lock_guard lock(mutex_);
    return mute_;
}

} // namespace standin::d3d12
