// Texture uploads, texture file loading and mip generation on the command list.
#include "d3d12/CommandList.h"

#include "d3d12/CommandQueue.h"
#include "d3d12/ComputePipelineState.h"
#include "d3d12/Device.h"
#include "d3d12/GenerateMipsPSO.h"
#include "d3d12/ResourceStateTracker.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Texture.h"
#include "d3d12/TextureCache.h"
#include "d3d12/ThrowIfFailed.h"
#include "d3d12/StructQueries.h"

#include "texture/TextureErrors.h"

#include <DirectXTex.h>
#include <comdef.h>
#include <d3dx12.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// The cache owns its resources: a texture released by every user and then
// loaded again by name must find a live resource, never a freed one.
std::map<std::wstring, ComPtr<ID3D12Resource>> textureCache;
// Guards textureCache and is held for a whole load, including decoding. It is not recursive, so a
// decoder run by LoadCachedTexture must not call into TextureCache or load another texture.
std::mutex textureCacheMutex;
TextureCache::Statistics textureStatistics; // guarded by textureCacheMutex

// Resources whose mips a copy list handed to the compute queue, until a
// direct list that samples them has made its queue wait for that work.
std::set<ID3D12Resource*> pendingComputeMips;
// GenerateMips takes this while textureCacheMutex is already held during a load, so code holding
// this mutex must not go on to take textureCacheMutex.
std::mutex pendingComputeMipsMutex;

// The extension is the last path component's text from its last dot on; a dot
// that begins the component does not count.
std::wstring FileExtension(const std::wstring& fileName)
{
    // Both separators count. In "C:\maps.v2\rock" the last dot lies before the component start, so
    // the result is empty, while "maps/rock.old.dds" gives ".dds".
    const size_t separator = fileName.find_last_of(L"/\\");
    const size_t componentStart = separator == std::wstring::npos ? 0 : separator + 1;
    const size_t dot = fileName.find_last_of(L'.');
    if (dot == std::wstring::npos || dot < componentStart || dot == componentStart)
        return {};
    return fileName.substr(dot);
}

bool FileExists(const std::wstring& fileName)
{
    // The error_code overload turns a path that cannot be queried into "does not exist" instead of
    // an exception.
    std::error_code error;
    return !fileName.empty() && std::filesystem::exists(std::filesystem::path(fileName), error);
}

// What a texture reader's failure code means to the person who supplied the file.
struct TextureFault {
    HRESULT code;
    const char* text;
};

constexpr TextureFault kTextureFaults[] = {
    {DirectX::TextureErrors::FileNotFound, "the file cannot be opened"},
    {DirectX::TextureErrors::InvalidData, "its contents are not a valid image of its type"},
    {DirectX::TextureErrors::EndOfFile, "the file is shorter than its header says"},
    {DirectX::TextureErrors::NotSupported, "its image layout or pixel format is not supported"},
    {DirectX::TextureErrors::FileTooLarge, "the file is too large"},
    {DirectX::TextureErrors::UnknownImageFormat, "it is in none of the image formats the program reads"},
    {DirectX::TextureErrors::BadImage, "its image data is damaged"},
    {E_OUTOFMEMORY, "there is not enough memory for its image"},
};

// A reader's failure as a message that names the file and what is wrong with it.
[[noreturn]] void ThrowTextureFault(const std::wstring& fileName, HRESULT code)
{
    // A code without an entry in the table falls back to the system's own text for that HRESULT,
    // so the message always carries a reason.
    const auto known = std::find_if(std::begin(kTextureFaults), std::end(kTextureFaults),
                                    [code](const TextureFault& fault) { return fault.code == code; });
    const std::string reason =
        known != std::end(kTextureFaults) ? known->text : NarrowText(_com_error(code).ErrorMessage());
    throw std::runtime_error("The texture \"" + NarrowText(fileName) + "\" could not be loaded: " + reason + ".");
}

// Decodes the bytes with the reader of the extension, as a file of that extension is read.
HRESULT ReadTextureMemory(const std::wstring& extension, const void* data, size_t size, DirectX::TexMetadata& metadata,
                          DirectX::ScratchImage& image)
{
    if (extension == L".dds")
        return DirectX::LoadFromDDSMemory(data, size, DirectX::DDS_FLAGS_FORCE_RGB, &metadata, image);
    if (extension == L".hdr")
        return DirectX::LoadFromHDRMemory(data, size, &metadata, image);
    if (extension == L".tga")
        return DirectX::LoadFromTGAMemory(data, size, DirectX::TGA_FLAGS_NONE, &metadata, image);
    // IGNORE_SRGB keeps the reader from choosing an sRGB format out of the file's own metadata,
    // and FORCE_RGB avoids BGR channel order. LoadCachedTexture then picks the sRGB format in one
    // place for every source.
    const auto flags = static_cast<DirectX::WIC_FLAGS>(DirectX::WIC_FLAGS_FORCE_RGB | DirectX::WIC_FLAGS_IGNORE_SRGB);
    return DirectX::LoadFromWICMemory(data, size, flags, &metadata, image, nullptr);
}

// Decodes the file by its extension (DDS, HDR, TGA, else PNG/JPEG/BMP/GIF).
HRESULT ReadTextureFile(const std::wstring& fileName, DirectX::TexMetadata& metadata, DirectX::ScratchImage& image)
{
    // The branches match those of ReadTextureMemory, flags included. Keep the two in step, or the
    // same image would decode differently from disk and from memory.
    const std::wstring extension = FileExtension(fileName);
    if (extension == L".dds")
        return DirectX::LoadFromDDSFile(fileName.c_str(), DirectX::DDS_FLAGS_FORCE_RGB, &metadata, image);
    if (extension == L".hdr")
        return DirectX::LoadFromHDRFile(fileName.c_str(), &metadata, image);
    if (extension == L".tga")
        return DirectX::LoadFromTGAFile(fileName.c_str(), DirectX::TGA_FLAGS_NONE, &metadata, image);
    const auto flags = static_cast<DirectX::WIC_FLAGS>(DirectX::WIC_FLAGS_FORCE_RGB | DirectX::WIC_FLAGS_IGNORE_SRGB);
    return DirectX::LoadFromWICFile(fileName.c_str(), flags, &metadata, image, nullptr);
}

} // namespace

// Drops the cache's references only: textures still held elsewhere stay usable, and the statistics
// keep counting. A later load of any name decodes it again.
void TextureCache::Clear()
{
    std::lock_guard lock(textureCacheMutex);
    for (auto& [name, resource] : textureCache)
        ResourceStateTracker::ReleaseResource(resource);
    textureCache.clear();
}

TextureCache::Statistics TextureCache::GetStatistics()
{
    // The copy is made under the lock, so the counters and the accumulated time belong to the same
    // moment.
    std::lock_guard lock(textureCacheMutex);
    return textureStatistics;
}

// Names are compared as exact strings, so two spellings of one path are two entries. The answer
// can be outdated as soon as the lock is released.
bool TextureCache::Contains(const std::wstring& fileName)
{
    std::lock_guard lock(textureCacheMutex);
    return textureCache.count(fileName) != 0;
}

bool TextureCache::Remove(const std::wstring& fileName)
{
    // The lookup, the release and the erase share one lock, so no load can pick up the entry
    // halfway through its removal.
    std::lock_guard lock(textureCacheMutex);
    auto found = textureCache.find(fileName);
    if (found == textureCache.end())
        return false;
    // Users keep their own reference; the tracker forgets the state when the last one goes.
    ResourceStateTracker::ReleaseResource(found->second);
    textureCache.erase(found);
    return true;
}

// Returns a snapshot in the map's ascending name order, covering textures loaded from memory and
// from images as well as from files.
std::vector<std::wstring> TextureCache::FileNames()
{
    std::lock_guard lock(textureCacheMutex);
    std::vector<std::wstring> names;
    names.reserve(textureCache.size());
    for (const auto& [name, resource] : textureCache)
        names.push_back(name);
    return names;
}

void CommandList::CopyTextureSubresource(const std::shared_ptr<Texture>& texture, uint32_t firstSubresource,
                                         uint32_t numSubresources, D3D12_SUBRESOURCE_DATA* subresourceData)
{
    // A missing texture, an empty range or a texture without a resource records nothing and is not
    // an error.
    if (!texture || numSubresources == 0)
        return;
    const ComPtr<ID3D12Resource> destination = texture->GetD3D12Resource();
    if (!destination)
        return;

    // Transitions are batched, so the flush has to come before the copy; otherwise the copy would
    // be recorded ahead of the barrier it depends on. The texture is left in COPY_DEST for the
    // tracker to move on at its next use.
    TransitionBarrier(destination.Get(), D3D12_RESOURCE_STATE_COPY_DEST);
    FlushResourceBarriers();

    // This exceeds the plain pixel size because each row in the buffer is aligned to 256 bytes: a
    // row of 100 four-byte texels takes 400 bytes but occupies 512.
    const UINT64 requiredSize = GetRequiredIntermediateSize(destination.Get(), firstSubresource, numSubresources);
    const CD3DX12_HEAP_PROPERTIES uploadHeap(D3D12_HEAP_TYPE_UPLOAD);
    const CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(requiredSize);
    ComPtr<ID3D12Resource> intermediate;
    // Each call creates its own upload buffer. Resources on an upload heap must start in
    // GENERIC_READ and stay there, so this one is not registered with the state tracker.
    ThrowIfFailed(device.GetD3D12Device()->CreateCommittedResource(&uploadHeap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                                   D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                                   IID_PPV_ARGS(&intermediate)));
    // Copies the caller's pixels into the upload buffer right away and records one GPU copy per
    // subresource. The pixel memory may be freed once this returns, but the buffer may not.
    UpdateSubresources(d3d12CommandList.Get(), destination.Get(), intermediate.Get(), 0, firstSubresource,
                       numSubresources, subresourceData);
    // The GPU reads the buffer only when the list executes, long after the local ComPtr is gone.
    // Tracking keeps both ends of the copy alive until the list is reset.
    TrackResource(intermediate);
    TrackResource(destination);
}

std::shared_ptr<Texture> CommandList::LoadTextureFromFile(const std::wstring& fileName)
{
    // Checked before the cache is consulted, so even a cached name needs its file to be present on
    // disk.
    if (!FileExists(fileName))
        throw std::runtime_error("File not found.");
    return LoadCachedTexture(fileName, [&](DirectX::TexMetadata& metadata, DirectX::ScratchImage& image) {
        return ReadTextureFile(fileName, metadata, image);
    });
}

std::shared_ptr<Texture> CommandList::LoadTextureFromMemory(const std::wstring& name, const std::wstring& extension,
                                                            const void* data, size_t size)
{
    // Capturing by reference works because LoadCachedTexture runs the decoder before it returns
    // and does not keep it. If the name is already cached the bytes are not read, so different
    // data under a used name yields the earlier texture.
    return LoadCachedTexture(name, [&](DirectX::TexMetadata& metadata, DirectX::ScratchImage& image) {
        return ReadTextureMemory(extension, data, size, metadata, image);
    });
}

std::shared_ptr<Texture> CommandList::LoadTextureFromImage(const std::wstring& name, DirectX::ScratchImage&& image)
{
    // The image is moved from only when the decoder runs; on a cache hit the caller's image is
    // left as it was.
    return LoadCachedTexture(name, [&](DirectX::TexMetadata& metadata, DirectX::ScratchImage& decoded) {
        // The move comes first, so the metadata has to be read from the new owner. An image
        // holding no pixels is reported as invalid data under the given name.
        decoded = std::move(image);
        metadata = decoded.GetMetadata();
        return decoded.GetImageCount() > 0 ? S_OK : DirectX::TextureErrors::InvalidData;
    });
}

std::shared_ptr<Texture> CommandList::LoadCachedTexture(const std::wstring& fileName, const TextureDecoder& decode)
{
    // Held until the function returns, so two threads asking for the same name decode it once and
    // the second gets a cache hit. Loads of different names also wait for one another.
    std::lock_guard lock(textureCacheMutex);
    if (const auto cached = textureCache.find(fileName); cached != textureCache.end()) {
        // A hit makes a new Texture object around the shared resource; nothing is decoded or
        // uploaded.
        auto texture = device.CreateTexture(cached->second);
        texture->SetName(fileName);
        ++textureStatistics.cacheHits;
        return texture;
    }
    const auto loadStart = std::chrono::steady_clock::now();

    DirectX::TexMetadata metadata;
    DirectX::ScratchImage scratchImage;
    // Decoding comes before any resource is created or command recorded, so an unreadable image
    // leaves the list and the cache untouched.
    if (const HRESULT read = decode(metadata, scratchImage); FAILED(read))
        ThrowTextureFault(fileName, read);

    // Every file texture is colour data.
    metadata.format = DirectX::MakeSRGB(metadata.format);

    // The format used below is already the sRGB one. MakeSRGB leaves formats without an sRGB twin,
    // such as the float formats of HDR images, unchanged, and it changes only the label, not the
    // pixels.
    D3D12_RESOURCE_DESC textureDesc{};
    switch (metadata.dimension) {
    case DirectX::TEX_DIMENSION_TEXTURE1D:
        textureDesc =
            CD3DX12_RESOURCE_DESC::Tex1D(metadata.format, metadata.width, static_cast<UINT16>(metadata.arraySize), 0);
        break;
    case DirectX::TEX_DIMENSION_TEXTURE2D:
        // The final 0 asks for the full mip chain, whatever number of levels the image brings:
        // 1024 x 512 gets 11 levels, down to 1 x 1.
        textureDesc = CD3DX12_RESOURCE_DESC::Tex2D(metadata.format, metadata.width, static_cast<UINT>(metadata.height),
                                                   static_cast<UINT16>(metadata.arraySize), 0);
        break;
    case DirectX::TEX_DIMENSION_TEXTURE3D:
        textureDesc = CD3DX12_RESOURCE_DESC::Tex3D(metadata.format, metadata.width, static_cast<UINT>(metadata.height),
                                                   static_cast<UINT16>(metadata.depth), 0);
        break;
    default:
        throw std::runtime_error("Invalid texture dimension.");
    }

    const CD3DX12_HEAP_PROPERTIES defaultHeap(D3D12_HEAP_TYPE_DEFAULT);
    ComPtr<ID3D12Resource> textureResource;
    ThrowIfFailed(device.GetD3D12Device()->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &textureDesc,
                                                                   D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                                   IID_PPV_ARGS(&textureResource)));
    // The tracker must know the resource before the upload records its first transition, because
    // first-use barriers are resolved against the global state when the list is closed.
    ResourceStateTracker::AddGlobalResourceState(textureResource.Get());
    auto texture = device.CreateTexture(textureResource);
    texture->SetName(fileName);

    // These entries only point into scratchImage, which must outlive the upload call. For 2-D
    // images DirectXTex stores all mips of one array item before the next item, which is also the
    // order of Direct3D subresources.
    std::vector<D3D12_SUBRESOURCE_DATA> subresources(scratchImage.GetImageCount());
    const DirectX::Image* images = scratchImage.GetImages();
    for (size_t i = 0; i < subresources.size(); ++i) {
        subresources[i].pData = images[i].pixels;
        subresources[i].RowPitch = static_cast<LONG_PTR>(images[i].rowPitch);
        subresources[i].SlicePitch = static_cast<LONG_PTR>(images[i].slicePitch);
    }
    CopyTextureSubresource(texture, 0, static_cast<uint32_t>(subresources.size()), subresources.data());

    // A single 1024 x 1024 image fills 1 of 11 levels, so the rest are generated. A 1 x 1 image,
    // or one that brings its whole chain, skips this.
    if (subresources.size() < GetResourceDesc(textureResource.Get()).MipLevels)
        GenerateMips(texture);

    // Cached last, so an exception anywhere above leaves no half-finished entry behind and the
    // next request tries again.
    textureCache[fileName] = textureResource;
    ++textureStatistics.filesDecoded;
    // Measures CPU time for decoding and recording. The GPU's own copy and mip work happens after
    // the list is submitted and is not included.
    textureStatistics.loadMilliseconds +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
    return texture;
}

void CommandList::GenerateMips(const std::shared_ptr<Texture>& texture)
{
    if (!texture)
        return;

    // This list keeps one compute list and reuses it for every texture it loads. CommandQueue can
    // fetch it through GetGenerateMipsCommandList.
    if (type == D3D12_COMMAND_LIST_TYPE_COPY) {
        // Copy lists cannot dispatch: the compute queue runs the work once the copy is done.
        if (!computeCommandList)
            computeCommandList = device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COMPUTE).GetCommandList();
        // The same function runs again on a list of compute type, so this time it passes the
        // branch and records the real work.
        computeCommandList->GenerateMips(texture);
        // The raw pointer serves only as a lookup key and is never dereferenced.
        // WaitForPendingMips removes it again.
        if (const auto resource = texture->GetD3D12Resource()) {
            std::lock_guard lock(pendingComputeMipsMutex);
            pendingComputeMips.insert(resource.Get());
        }
        return;
    }

    const ComPtr<ID3D12Resource> d3d12Resource = texture->GetD3D12Resource();
    if (!d3d12Resource)
        return;
    D3D12_RESOURCE_DESC desc = GetResourceDesc(d3d12Resource.Get());
    if (desc.MipLevels == 1)
        return;
    // Array textures and cube maps are refused too: a cube map has a DepthOrArraySize of 6. The
    // views built in GenerateMips_UAV address one plain 2-D image only.
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D || desc.DepthOrArraySize != 1 || desc.SampleDesc.Count > 1)
        throw std::runtime_error("GenerateMips is only supported for non-multi-sampled 2D Textures.");

    // Assumes the texture can be written directly. If it cannot, uavResource is replaced by the
    // twin below, and a non-null aliasResource marks that the result must be copied back.
    ComPtr<ID3D12Resource> uavResource = d3d12Resource;
    ComPtr<ID3D12Resource> aliasResource;

    if (!texture->IsUAVCompatible() || !(desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)) {
        // Write through a UAV-capable twin placed over the same memory.
        ID3D12Device5* d3d12Device = device.GetD3D12Device().Get();
        // Two descriptions of the same image: aliasDesc keeps the original format so that
        // CopyResource accepts it against the source, and uavDesc has a format that unordered
        // access allows, which sRGB formats are not.
        D3D12_RESOURCE_DESC aliasDesc = desc;
        // The heap created below admits only textures that are neither render targets nor depth
        // buffers, so these flags have to go.
        aliasDesc.Flags &= ~(D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
        aliasDesc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
        D3D12_RESOURCE_DESC uavDesc = aliasDesc;
        uavDesc.Format = Texture::GetUAVCompatibleFormat(desc.Format);

        const D3D12_RESOURCE_DESC descs[] = {aliasDesc, uavDesc};
        // The size covers both descriptions, so either resource fits in the heap although both are
        // placed at offset 0.
        const D3D12_RESOURCE_ALLOCATION_INFO allocationInfo = GetAllocationInfo(d3d12Device, 0, 2, descs);

        D3D12_HEAP_DESC heapDesc{};
        heapDesc.SizeInBytes = allocationInfo.SizeInBytes;
        heapDesc.Alignment = allocationInfo.Alignment;
        heapDesc.Flags = D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES;
        heapDesc.Properties.Type = D3D12_HEAP_TYPE_DEFAULT;
        heapDesc.Properties.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
        heapDesc.Properties.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
        ComPtr<ID3D12Heap> heap;
        ThrowIfFailed(d3d12Device->CreateHeap(&heapDesc, IID_PPV_ARGS(&heap)));
        // Placed resources live in the heap's memory, so the heap is tracked along with them until
        // the list is reset.
        TrackResource(ComPtr<ID3D12Object>(heap));

        ThrowIfFailed(d3d12Device->CreatePlacedResource(heap.Get(), 0, &aliasDesc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                        IID_PPV_ARGS(&aliasResource)));
        ResourceStateTracker::AddGlobalResourceState(aliasResource.Get());
        TrackResource(aliasResource);

        ThrowIfFailed(d3d12Device->CreatePlacedResource(heap.Get(), 0, &uavDesc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                        IID_PPV_ARGS(&uavResource)));
        ResourceStateTracker::AddGlobalResourceState(uavResource.Get());
        TrackResource(uavResource);

        // Only one of the two overlapping resources may be in use at a time. Each aliasing barrier
        // names the one being activated: first the alias to receive the copy, then the UAV twin to
        // read and write the same bytes.
        AliasingBarrier(nullptr, aliasResource.Get());
        CopyResource(aliasResource, d3d12Resource);
        AliasingBarrier(aliasResource.Get(), uavResource.Get());
    }

    // The sRGB flag comes from the original description, because the UAV twin's format no longer
    // shows it.
    const auto uavTexture = device.CreateTexture(uavResource);
    GenerateMips_UAV(uavTexture, Texture::IsSRGBFormat(desc.Format));

    if (aliasResource) {
        // Hands the memory back to the alias, whose format matches the original, and copies every
        // level over, the new mips together with the unchanged top one.
        AliasingBarrier(uavResource.Get(), aliasResource.Get());
        CopyResource(d3d12Resource, aliasResource);
    }
}

void CommandList::GenerateMips_UAV(const std::shared_ptr<Texture>& texture, bool isSRGB)
{
    const std::shared_ptr<GenerateMipsPSO>& generateMipsPSO = device.GetGenerateMipsPSO();
    SetPipelineState(generateMipsPSO->GetPipelineState());
    // Has to precede the constants and views below: binding a new root signature sets the layout
    // into which descriptors are staged, and root arguments do not survive the change.
    SetComputeRootSignature(generateMipsPSO->GetRootSignature());

    const ComPtr<ID3D12Resource> resource = texture->GetD3D12Resource();
    const D3D12_RESOURCE_DESC desc = GetResourceDesc(resource.Get());

    D3D12_SHADER_RESOURCE_VIEW_DESC srvDesc{};
    // An sRGB view converts texels to linear when they are sampled. Writes through a UAV get no
    // such conversion back, so the shader is told through IsSRGB.
    srvDesc.Format = isSRGB ? Texture::GetSRGBFormat(desc.Format) : desc.Format;
    srvDesc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srvDesc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // The view spans all levels and the shader picks one through SrcMipLevel, so a single view
    // serves every pass.
    srvDesc.Texture2D.MostDetailedMip = 0;
    srvDesc.Texture2D.MipLevels = desc.MipLevels;
    const auto srv = device.CreateShaderResourceView(texture, &srvDesc);

    GenerateMipsCB constants{};
    constants.IsSRGB = isSRGB ? 1 : 0;

    // Each pass reads one level and writes the mipCount levels after it: with srcMip 4 and
    // mipCount 2 it writes mips 5 and 6. The passes must run in order, since a later one reads
    // what an earlier one wrote.
    for (const MipGenerationPass& pass : PlanMipGeneration(desc.Width, desc.Height, desc.MipLevels)) {
        const uint32_t srcMip = pass.srcMip;
        const uint32_t mipCount = pass.mipCount;
        constants.SrcMipLevel = srcMip;
        constants.NumMipLevels = mipCount;
        constants.SrcDimension = pass.srcDimension;
        // The size of one texel in the first level written, in texture coordinates: 1/512 for a
        // 1024-wide source.
        constants.TexelSize[0] = 1.0f / static_cast<float>(pass.dstWidth);
        constants.TexelSize[1] = 1.0f / static_cast<float>(pass.dstHeight);
        // Root constants are counted in 32-bit values, hence the division by 4.
        SetCompute32BitConstants(GenerateMipsRoot::GenerateMipsCB, sizeof(GenerateMipsCB) / 4, &constants);

        // Only the source level is transitioned. The levels being written are in UNORDERED_ACCESS
        // at the same time, which works because states are kept per subresource here.
        SetShaderResourceView(GenerateMipsRoot::SrcMip, 0, *srv, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, srcMip,
                              1);

        // A UAV covers a single mip, so each output level gets its own view, its own table slot
        // and its own transition.
        for (uint32_t mip = 0; mip < mipCount; ++mip) {
            D3D12_UNORDERED_ACCESS_VIEW_DESC uavDesc{};
            uavDesc.Format = desc.Format;
            uavDesc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
            uavDesc.Texture2D.MipSlice = srcMip + mip + 1;
            uavDesc.Texture2D.PlaneSlice = 0;
            const auto uav = device.CreateUnorderedAccessView(texture, nullptr, &uavDesc);
            SetUnorderedAccessView(GenerateMipsRoot::OutMip, mip, *uav, D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                                   srcMip + mip + 1);
        }
        // Fills the unused slots with default UAVs, so the table is complete and holds no views
        // left from a longer earlier pass.
        if (mipCount < GenerateMipsRoot::MaxMipsPerPass)
            StageDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, GenerateMipsRoot::OutMip, mipCount,
                             GenerateMipsRoot::MaxMipsPerPass - mipCount, generateMipsPSO->GetDefaultUAV());

        // Rounds up to whole groups of 8 x 8 threads: 512 texels need 64 groups, 300 need 38, and
        // a width of 1 still gets one.
        Dispatch((pass.dstWidth + 7) / 8, (pass.dstHeight + 7) / 8, 1);
        // Makes this pass's writes finish before the next pass samples them or the result is
        // copied.
        UAVBarrier(resource.Get());
    }
}

void CommandList::WaitForPendingMips(ID3D12Resource* resource)
{
    if (type != D3D12_COMMAND_LIST_TYPE_DIRECT)
        return;
    {
        // The lock covers only the set and is released before the queues are used.
        std::lock_guard lock(pendingComputeMipsMutex);
        // Erasing both tests and claims the entry, so only the first direct list to use the
        // texture issues the wait. Later ones need none, as the queue they share is already held
        // back.
        if (pendingComputeMips.erase(resource) == 0)
            return;
    }
    // Everything the compute queue was given so far includes the mip work.
    CommandQueue& computeQueue = device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COMPUTE);
    CommandQueue& directQueue = device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    // This blocks the direct queue on the GPU, not the calling thread. It takes effect at once and
    // holds back whatever is submitted to that queue afterwards, not just this list.
    ThrowIfFailed(
        directQueue.GetD3D12CommandQueue()->Wait(computeQueue.GetD3D12Fence().Get(), computeQueue.GetFenceValue()));
}
