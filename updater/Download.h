#pragma once

#include <atomic>
#include <filesystem>
#include <string>

// Fetches a file of the update server into a local file. The result is
// "YES" on success, otherwise the text to log: a German text of ours or the
// internet layer's message. Callers compare it with "YES" without regard to case.
//
// The update channel is HTTPS only: an "http://" URL is asked for as
// "https://", certificate and host checks stay on, and a redirect to plain
// HTTP is refused. A status above 399 gives "Remotefile konnte nicht geöffnet
// werden. Fehler %d." (the error page is still written to the file).
// running, when given, is tested while the body arrives: clearing it cancels.
std::string DownloadFile(const std::string& url, const std::filesystem::path& localPath,
                         const std::atomic<bool>* running = nullptr);
