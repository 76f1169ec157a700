/*
 * Declares a message queue that implements storage filtering and break-on-severity, and answers
 * the rest of the interface with fixed results. Producers call Post, directly or through
 * AddMessage, and readers fetch by index. Filters and messages are held as owned copies, so
 * nothing here points into a caller's memory.
 */
#pragma once
// ID3D12InfoQueue: messages of the Khronos validation layer and of the runtime
// itself, with storage filters and break-on-severity.

#include "platform/d3d12/ComObject.h"

#include <d3d12sdklayers.h>

#include <string>
#include <vector>

namespace standin::d3d12 {

class InfoQueue final : public ComObject<ID3D12InfoQueue> {
public:
    InfoQueue();
    ~InfoQueue() override;

    // Stores a message if the storage filter allows it; breaks when asked to.
    void Post(D3D12_MESSAGE_CATEGORY category, D3D12_MESSAGE_SEVERITY severity, D3D12_MESSAGE_ID id,
              const std::string& text);

    HRESULT STDMETHODCALLTYPE SetMessageCountLimit(UINT64 limit) override;
    void STDMETHODCALLTYPE ClearStoredMessages() override;
    // Indices count from the oldest stored message and shift when one is discarded, so they are
    // not lasting identifiers.
    HRESULT STDMETHODCALLTYPE GetMessage(UINT64 index, D3D12_MESSAGE* message, SIZE_T* byteLength) override;
    UINT64 STDMETHODCALLTYPE GetNumMessagesAllowedByStorageFilter() override;
    UINT64 STDMETHODCALLTYPE GetNumMessagesDeniedByStorageFilter() override;
    UINT64 STDMETHODCALLTYPE GetNumStoredMessages() override;
    UINT64 STDMETHODCALLTYPE GetNumStoredMessagesAllowedByRetrievalFilter() override;
    UINT64 STDMETHODCALLTYPE GetNumMessagesDiscardedByMessageCountLimit() override;
    UINT64 STDMETHODCALLTYPE GetMessageCountLimit() override;
    HRESULT STDMETHODCALLTYPE AddStorageFilterEntries(D3D12_INFO_QUEUE_FILTER* filter) override;
    HRESULT STDMETHODCALLTYPE GetStorageFilter(D3D12_INFO_QUEUE_FILTER* filter, SIZE_T* byteLength) override;
    void STDMETHODCALLTYPE ClearStorageFilter() override;
    HRESULT STDMETHODCALLTYPE PushEmptyStorageFilter() override;
    HRESULT STDMETHODCALLTYPE PushCopyOfStorageFilter() override;
    HRESULT STDMETHODCALLTYPE PushStorageFilter(D3D12_INFO_QUEUE_FILTER* filter) override;
    void STDMETHODCALLTYPE PopStorageFilter() override;
    UINT STDMETHODCALLTYPE GetStorageFilterStackSize() override;
    // Retrieval filters are refused here and in the methods that follow: those that return a
    // status report E_NOTIMPL, clearing and popping do nothing, and the stack size is 0.
    HRESULT STDMETHODCALLTYPE AddRetrievalFilterEntries(D3D12_INFO_QUEUE_FILTER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRetrievalFilter(D3D12_INFO_QUEUE_FILTER*, SIZE_T*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE ClearRetrievalFilter() override {}
    HRESULT STDMETHODCALLTYPE PushEmptyRetrievalFilter() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushCopyOfRetrievalFilter() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushRetrievalFilter(D3D12_INFO_QUEUE_FILTER*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE PopRetrievalFilter() override {}
    UINT STDMETHODCALLTYPE GetRetrievalFilterStackSize() override { return 0; }
    // Takes the same path as Post, so the storage filter and the break settings apply to these
    // messages too.
    HRESULT STDMETHODCALLTYPE AddMessage(D3D12_MESSAGE_CATEGORY category, D3D12_MESSAGE_SEVERITY severity,
                                         D3D12_MESSAGE_ID id, LPCSTR description) override;
    HRESULT STDMETHODCALLTYPE AddApplicationMessage(D3D12_MESSAGE_SEVERITY severity, LPCSTR description) override;
    // Severity is the only break criterion held; category and ID settings are refused and read
    // back as FALSE.
    HRESULT STDMETHODCALLTYPE SetBreakOnCategory(D3D12_MESSAGE_CATEGORY, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY severity, BOOL enable) override;
    HRESULT STDMETHODCALLTYPE SetBreakOnID(D3D12_MESSAGE_ID, BOOL) override { return E_NOTIMPL; }
    BOOL STDMETHODCALLTYPE GetBreakOnCategory(D3D12_MESSAGE_CATEGORY) override { return FALSE; }
    BOOL STDMETHODCALLTYPE GetBreakOnSeverity(D3D12_MESSAGE_SEVERITY severity) override;
    BOOL STDMETHODCALLTYPE GetBreakOnID(D3D12_MESSAGE_ID) override { return FALSE; }
    void STDMETHODCALLTYPE SetMuteDebugOutput(BOOL mute) override;
    BOOL STDMETHODCALLTYPE GetMuteDebugOutput() override;

protected:
    bool Implements(REFIID riid) const override;

private:
    // The allow and deny lists of one stack level. A default-built one has no entries and lets
    // every message through.
    struct Filter {
        std::vector<D3D12_MESSAGE_CATEGORY> allowCategories, denyCategories;
        std::vector<D3D12_MESSAGE_SEVERITY> allowSeverities, denySeverities;
        std::vector<D3D12_MESSAGE_ID> allowIds, denyIds;
    };
    // Owns its text, so the string given to Post may go away afterwards.
    struct Stored {
        D3D12_MESSAGE_CATEGORY category;
        D3D12_MESSAGE_SEVERITY severity;
        D3D12_MESSAGE_ID id;
        std::string text;
    };
    static Filter Copy(const D3D12_INFO_QUEUE_FILTER& filter);
    static bool Passes(const Filter& filter, const Stored& message);

    // Guards all the fields below. A method that holds it must not call another one that locks,
    // such as Post.
    mutable std::mutex mutex_;
    // Used as a stack with the active filter at the back. It starts with one empty filter and
    // never becomes empty.
    std::vector<Filter> storageFilters_{Filter{}};
    // Ordered from oldest to newest.
    std::vector<Stored> messages_;
    UINT64 limit_ = 1024;
    // Running totals that ClearStoredMessages leaves alone. A message discarded later still counts
    // as allowed, so allowed_ can exceed the number stored.
    UINT64 allowed_ = 0, denied_ = 0, discarded_ = 0;
    // Indexed by severity value, from 0 for corruption to 4 for message; all start off.
    bool breakOn_[5] = {};
    bool mute_ = false;
};

} // namespace standin::d3d12
