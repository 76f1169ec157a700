#pragma once
// Saving what the window shows as a PNG file: on request, the next frame's render target
// (the scene with the menus over it) is copied into a readback buffer on the frame's own
// command list, and once that list has run the pixels are written to a file named by the
// date and time in the screenshot folder.

#include <filesystem>
#include <memory>
#include <string>

class CommandList;
class Device;
class Texture;
class TextureReadback;

class ScreenshotCapture {
public:
    // Files go to `folder`, made when the first screenshot is taken.
    explicit ScreenshotCapture(std::filesystem::path folder);
    ~ScreenshotCapture();
    ScreenshotCapture(const ScreenshotCapture&) = delete;
    ScreenshotCapture& operator=(const ScreenshotCapture&) = delete;

    // The next recorded frame is saved.
    void Request() { requested = true; }
    bool IsRequested() const { return requested; }
    bool IsPending() const { return pending != nullptr; }

    // When requested: records the copy of `frame` at the end of the frame's list, after
    // everything has been drawn into it.
    void Record(CommandList& commandList, const Texture& frame);
    // When a copy is pending: waits until the device's direct queue has run it, writes the
    // file and returns its path; empty when nothing was pending or the file could not be
    // written (the reason is printed).
    std::filesystem::path Finish(Device& device);

    // The file of a screenshot taken now: "<folder>/<YYYY-MM-DD_HH-MM-SS>.png", with "_2",
    // "_3", ... before the extension when that name is taken.
    std::filesystem::path NextFileName() const;

private:
    std::filesystem::path folder;
    bool requested = false;
    std::unique_ptr<TextureReadback> pending;
};
