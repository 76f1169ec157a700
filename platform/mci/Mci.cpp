// mciSendStringW over SDL2_mixer. Each open file is a device addressed by its
// path. SDL2_mixer plays one music stream at a time, so the device that plays
// owns the mixer's music channel; a device that loses it keeps its position.
#include <mmsystem.h>

#include "platform/win32/TextConversion.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// While a device owns the mixer, SDL2_mixer holds its true position and the position field here is
// stale. The paused flag matters only during ownership, so each path that gives up the mixer
// clears it.
struct Device {
    // Loaded by Open and freed by Close. The struct has no destructor, so erasing an entry without
    // Mix_FreeMusic would leak the music.
    Mix_Music* music = nullptr;
    double position = 0.0; // seconds, while the device does not own the mixer
    bool atEnd = false;    // played through (or sought to the end): play does nothing
    bool paused = false;
};

// Runs one command at a time: Execute parses the text, finds the device, brings it up to date and
// hands it to the method for the verb. The class has no lock of its own and relies on
// mciSendStringW to serialize calls.
class MusicPlayer {
public:
    MCIERROR Execute(const std::string& command, std::string& reply);

private:
    MCIERROR Open(const std::string& path, const std::vector<std::string>& options);
    MCIERROR Play(Device& device);
    MCIERROR Pause(Device& device);
    MCIERROR Resume(Device& device);
    MCIERROR Seek(Device& device, bool toEnd);
    MCIERROR Close(const std::string& path);
    MCIERROR Status(Device& device, const std::string& item, std::string& reply);

    bool StartAudio();
    void StopAudioWhenUnused();
    // Brings the device's state up to date with the mixer (playback may have ended).
    void Refresh(Device& device);
    bool Owns(const Device& device) const { return owner_ == &device; }
    void Detach(Device& device); // takes the mixer away from the device, keeping its position

    // Keyed by the path exactly as the command spelled it, so a.mp3 and ./a.mp3 are two devices. A
    // std::map keeps its elements in place when others are added or erased, which owner_ depends
    // on.
    std::map<std::string, Device> devices_;
    // Points into devices_, or is null when no device holds the mixer. A paused device is still
    // the owner, so this must be cleared before its entry is erased.
    Device* owner_ = nullptr;
    bool audioStarted_ = false;
};

std::string Lowercase(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // the bytes of a UTF-8 string can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Splits on blanks; double quotes group a path that contains blanks.
std::optional<std::vector<std::string>> Tokenize(const std::string& command)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < command.size()) {
        if (std::isspace(static_cast<unsigned char>(command[i]))) {
            ++i;
            continue;
        }
        std::string token;
        // A quote groups text only at the start of a token; inside an unquoted word it is an
        // ordinary character. For example, play "a b.mp3" wait gives three tokens: play, a b.mp3
        // and wait. An empty pair of quotes gives an empty token.
        if (command[i] == '"') {
            const size_t close = command.find('"', i + 1);
            if (close == std::string::npos)
                return std::nullopt;
            token = command.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < command.size() && !std::isspace(static_cast<unsigned char>(command[i])))
                token += command[i++];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// "wait" and "notify" change nothing here: commands complete at once and no
// window is told. Whatever else is left over is a keyword this device lacks.
bool OnlyIgnorableFlags(const std::vector<std::string>& tokens, size_t from)
{
    for (size_t i = from; i < tokens.size(); ++i) {
        const std::string word = Lowercase(tokens[i]);
        if (word != "wait" && word != "notify")
            return false;
    }
    return true;
}

MCIERROR MusicPlayer::Execute(const std::string& command, std::string& reply)
{
    auto parsed = Tokenize(command);
    if (!parsed)
        return MCIERR_NO_CLOSING_QUOTE;
    const std::vector<std::string>& tokens = *parsed;
    if (tokens.empty())
        return MCIERR_MISSING_COMMAND_STRING;
    const std::string verb = Lowercase(tokens[0]);
    static const char* const kVerbs[] = {"open", "play", "pause", "stop", "resume", "seek", "status", "close"};
    // The verb is checked before the device name, so an unknown verb is reported as such even when
    // it stands alone. The list also guards the end of this method, where whatever verb is left
    // means close: a verb added here without its own branch would close the device.
    if (std::none_of(std::begin(kVerbs), std::end(kVerbs), [&](const char* v) { return verb == v; }))
        return MCIERR_UNRECOGNIZED_COMMAND;
    if (tokens.size() < 2)
        return MCIERR_MISSING_DEVICE_NAME;
    // The path keeps its case, unlike verbs and keywords, because it is both the file name and the
    // key in devices_.
    const std::string& path = tokens[1];

    // Open comes before the lookup because it is the one verb whose device must not exist yet.
    if (verb == "open") {
        std::vector<std::string> options(tokens.begin() + 2, tokens.end());
        return Open(path, options);
    }
    auto found = devices_.find(path);
    if (found == devices_.end())
        return MCIERR_INVALID_DEVICE_NAME;
    Device& device = found->second;
    // Must run before the verb is handled: a track may have ended since the last command, and the
    // methods below would otherwise still take the device for the owner.
    Refresh(device);

    if (verb == "seek") {
        // Four tokens are the minimum, as in seek PATH to start; flags can follow from index 4.
        if (tokens.size() < 4 || Lowercase(tokens[2]) != "to")
            return MCIERR_MISSING_PARAMETER;
        const std::string where = Lowercase(tokens[3]);
        if ((where != "start" && where != "end") || !OnlyIgnorableFlags(tokens, 4))
            return MCIERR_UNRECOGNIZED_KEYWORD;
        return Seek(device, where == "end");
    }
    if (verb == "status") {
        if (tokens.size() < 3)
            return MCIERR_MISSING_PARAMETER;
        if (!OnlyIgnorableFlags(tokens, 3))
            return MCIERR_UNRECOGNIZED_KEYWORD;
        return Status(device, Lowercase(tokens[2]), reply);
    }
    if (!OnlyIgnorableFlags(tokens, 2))
        return MCIERR_UNRECOGNIZED_KEYWORD;
    if (verb == "play")
        return Play(device);
    if (verb == "pause" || verb == "stop") // a stopped video device keeps its position, like a pause
        return Pause(device);
    if (verb == "resume")
        return Resume(device);
    return Close(path);
}

bool MusicPlayer::StartAudio()
{
    if (audioStarted_)
        return true;
    // SDL counts subsystem initializations, so the matching SDL_QuitSubSystem calls do not take
    // audio away from other code that has initialized it too.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SDL_Log("Music: no audio: %s", SDL_GetError());
        return false;
    }
    Mix_Init(MIX_INIT_MP3); // a format that fails here fails again, with a reason, when loaded
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048) != 0) {
        SDL_Log("Music: cannot open the audio device: %s", Mix_GetError());
        // Undoes the steps above in reverse, leaving audioStarted_ false so that the next open
        // tries again from the beginning.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    audioStarted_ = true;
    return true;
}

void MusicPlayer::StopAudioWhenUnused()
{
    // Open calls this after a failed load and Close after erasing its entry, so the audio device
    // is held only while some file is open. It must come after the music is freed, since it shuts
    // the mixer down.
    if (!audioStarted_ || !devices_.empty())
        return;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
}

MCIERROR MusicPlayer::Open(const std::string& path, const std::vector<std::string>& options)
{
    // Options: "type NAME" (any name: the file's content decides how it plays), wait, notify.
    for (size_t i = 0; i < options.size(); ++i) {
        const std::string word = Lowercase(options[i]);
        if (word == "type") {
            // The increment steps over the type name, so that the loop does not judge it as a
            // keyword. If type is the last option, there is no name to skip and the command fails.
            if (++i >= options.size())
                return MCIERR_MISSING_PARAMETER;
        } else if (word != "wait" && word != "notify") {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
    }
    if (devices_.count(path))
        return MCIERR_DEVICE_OPEN;
    std::error_code error;
    // The overload with an error code does not throw for file system errors; a missing file, a
    // directory and an unreadable path all end up as not found.
    if (!std::filesystem::is_regular_file(path, error))
        return MCIERR_FILE_NOT_FOUND;
    if (!StartAudio())
        return MCIERR_HARDWARE;
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (!music) {
        SDL_Log("Music: cannot load %s: %s", path.c_str(), Mix_GetError());
        StopAudioWhenUnused();
        return MCIERR_INVALID_FILE;
    }
    // The entry is created only after loading has succeeded, so a failed open leaves no device
    // behind. The new device starts stopped at position 0.
    devices_[path].music = music;
    return 0;
}

void MusicPlayer::Refresh(Device& device)
{
    // Mix_PlayingMusic also reports paused music as playing, so a paused owner is not mistaken for
    // one that has finished.
    if (Owns(device) && !Mix_PlayingMusic()) {
        // Played through to the end.
        owner_ = nullptr;
        device.atEnd = true;
        device.paused = false;
        device.position = 0.0;
    }
}

void MusicPlayer::Detach(Device& device)
{
    if (!Owns(device))
        return;
    // The position has to be read before Mix_HaltMusic ends playback. SDL2_mixer gives a negative
    // value when it cannot tell the position, and that is stored as 0.
    const double position = Mix_GetMusicPosition(device.music);
    device.position = position > 0.0 ? position : 0.0;
    device.paused = false;
    Mix_HaltMusic();
    owner_ = nullptr;
}

MCIERROR MusicPlayer::Play(Device& device)
{
    if (Owns(device)) {
        if (Mix_PausedMusic())
            Mix_ResumeMusic();
        device.paused = false;
        return 0; // already playing: nothing changes
    }
    if (device.atEnd)
        return 0; // nothing is left to play until the device is sought back
    if (owner_)
        Detach(*owner_);
    // The 1 plays the music once instead of looping, which lets Refresh notice the end. Playback
    // begins at the start of the file, so a saved position can be applied only afterwards.
    if (Mix_PlayMusic(device.music, 1) != 0) {
        SDL_Log("Music: cannot play: %s", Mix_GetError());
        return MCIERR_DEVICE_NOT_READY;
    }
    if (device.position > 0.0)
        Mix_SetMusicPosition(device.position);
    owner_ = &device;
    device.paused = false;
    return 0;
}

MCIERROR MusicPlayer::Pause(Device& device)
{
    // A device without the mixer is not playing, so there is nothing to pause and the command
    // still succeeds.
    if (Owns(device) && !device.paused) {
        Mix_PauseMusic();
        device.paused = true;
    }
    return 0;
}

MCIERROR MusicPlayer::Resume(Device& device)
{
    // Continues only a paused owner. A device that lost the mixer to another one is no longer
    // paused and needs play to go on from its saved position.
    if (Owns(device) && device.paused) {
        Mix_ResumeMusic();
        device.paused = false;
    }
    return 0;
}

MCIERROR MusicPlayer::Seek(Device& device, bool toEnd)
{
    if (Owns(device)) {
        Mix_HaltMusic();
        owner_ = nullptr;
    }
    // The result is a stopped device, whether or not it was playing. At the end, position stays 0
    // and atEnd alone marks the place: Status then reports the length, and Play does nothing.
    device.paused = false;
    device.position = 0.0;
    device.atEnd = toEnd;
    return 0;
}

MCIERROR MusicPlayer::Close(const std::string& path)
{
    Device& device = devices_.at(path);
    if (Owns(device)) {
        // Halt and clear owner_ first, then free the music, then erase the entry; otherwise owner_
        // would be left pointing at a destroyed device.
        Mix_HaltMusic();
        owner_ = nullptr;
    }
    Mix_FreeMusic(device.music);
    devices_.erase(path);
    StopAudioWhenUnused();
    return 0;
}

MCIERROR MusicPlayer::Status(Device& device, const std::string& item, std::string& reply)
{
    // Rounds to whole milliseconds, so 2.5 seconds becomes 2500. SDL2_mixer reports an unknown
    // duration or position as a negative number, which the clamp turns into 0.
    auto milliseconds = [](double seconds) { return std::to_string(std::lround(std::max(seconds, 0.0) * 1000.0)); };
    const double length = Mix_MusicDuration(device.music);
    if (item == "mode") {
        reply = Owns(device) ? (device.paused ? "paused" : "playing") : "stopped";
    } else if (item == "position") {
        reply = milliseconds(Owns(device)   ? Mix_GetMusicPosition(device.music)
                             : device.atEnd ? length
                                            : device.position);
    } else if (item == "length") {
        reply = milliseconds(length);
    } else {
        return MCIERR_UNRECOGNIZED_KEYWORD;
    }
    return 0;
}

struct ErrorText {
    MCIERROR code;
    const wchar_t* text;
};

// Covers each error code that the commands above return. A code without a row makes
// mciGetErrorStringW return FALSE.
constexpr ErrorText kErrorTexts[] = {
    {MCIERR_UNRECOGNIZED_KEYWORD, L"The driver cannot recognize the specified command parameter."},
    {MCIERR_UNRECOGNIZED_COMMAND, L"The driver cannot recognize the specified command."},
    {MCIERR_HARDWARE, L"There is a problem with your media device."},
    {MCIERR_INVALID_DEVICE_NAME, L"The specified device is not open or is not recognized by MCI."},
    {MCIERR_DEVICE_OPEN, L"The device name is already being used as an alias by this application."},
    {MCIERR_MISSING_COMMAND_STRING, L"No command was specified."},
    {MCIERR_PARAM_OVERFLOW, L"The output string was too large to fit in the return buffer."},
    {MCIERR_MISSING_PARAMETER, L"The specified command requires a parameter."},
    {MCIERR_FILE_NOT_FOUND, L"Cannot find the specified file."},
    {MCIERR_DEVICE_NOT_READY, L"The device is not ready."},
    {MCIERR_MISSING_DEVICE_NAME, L"A device name must be given."},
    {MCIERR_NO_CLOSING_QUOTE, L"A closing quotation mark is missing."},
    {MCIERR_INVALID_FILE, L"The specified file cannot be played on the specified MCI device."},
};

} // namespace

extern "C" {

MCIERROR WINAPI mciSendStringW(LPCWSTR command, LPWSTR returnString, UINT returnLength, HWND)
{
    static std::mutex mutex;
    static MusicPlayer* player = new MusicPlayer; // lives until exit, like the devices the program never closes
    std::lock_guard lock(mutex);
    // Emptied before anything can fail, so a caller that ignores the result still reads a
    // terminated string.
    if (returnString && returnLength > 0)
        returnString[0] = L'\0';
    if (!command)
        return MCIERR_MISSING_COMMAND_STRING;
    std::string reply;
    const MCIERROR result = player->Execute(win32::WideToUtf8(command), reply);
    if (result == 0 && returnString && returnLength > 0) {
        const std::wstring wide = win32::Utf8ToWide(reply);
        // The terminator needs room too: the reply "playing" has 7 characters and fits from a
        // returnLength of 8. The command has already run by the time this is reported.
        if (wide.size() >= returnLength)
            return MCIERR_PARAM_OVERFLOW;
        wide.copy(returnString, wide.size());
        returnString[wide.size()] = L'\0';
    }
    return result;
}

BOOL WINAPI mciGetErrorStringW(MCIERROR error, LPWSTR text, UINT textLength)
{
    if (!text || textLength == 0)
        return FALSE;
    for (const ErrorText& known : kErrorTexts) {
        if (known.code == error) {
            std::wstring message = known.text;
            // Cuts a long text silently to leave room for the terminator. With a textLength of 10,
            // "No command was specified." becomes "No comman", and the result is still TRUE.
            message.resize(std::min<size_t>(message.size(), textLength - 1));
            message.copy(text, message.size());
            text[message.size()] = L'\0';
            return TRUE;
        }
    }
    text[0] = L'\0';
    return FALSE;
}

} // extern "C"
