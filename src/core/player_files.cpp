// Files appended as a drop appends them, and playlist files read into the rows.

#include "player.h"

#include "m3u.h"
#include "rules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool isSong(QByteArrayView name)
{
    // The song dialogs' "*mp3": any name that ends in mp3, in any letter case.
    return name.size() >= 3 && name.last(3).compare("mp3", Qt::CaseInsensitive) == 0;
}

bool isPlaylist(QByteArrayView name)
{
    return name.size() >= 4 && name.last(4).compare(".m3u", Qt::CaseInsensitive) == 0;
}

// A folder's own songs, not hidden, by name as the folder listing of the song dialogs sorts them.
QByteArrayList songsIn(const QByteArray &folder)
{
    std::vector<std::pair<QString, QByteArray>> found;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder.toStdString()), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        std::error_code typeError;
        if (name.empty() || name.front() == '.' || !it->is_regular_file(typeError))
            continue;
        const QByteArray bytes = QByteArray::fromStdString(name);
        if (isSong(bytes))
            found.emplace_back(decodePlaylistLine(bytes), bytes);
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArrayList files;
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    for (const auto &f : found)
        files.append(prefix + f.second);
    return files;
}

} // namespace

void Player::appendDropped(const QByteArrayList &files)
{
    // Songs gather into one batch; a playlist file goes in at its place in the order, so the
    // rows keep the order of the drop.
    QByteArrayList songs;
    for (const QByteArray &file : files) {
        std::error_code ec;
        if (fs::is_directory(fs::path(file.toStdString()), ec)) {
            songs.append(songsIn(file));
        } else if (isSong(file)) {
            songs.append(file);
        } else if (isPlaylist(file)) {
            m_playlist.appendSongFiles(songs);
            songs.clear();
            loadPlaylist(file); // an I/O failure ends the drop here, as it ends an open
        }
    }
    m_playlist.appendSongFiles(songs);
}

void Player::loadPlaylist(const QByteArray &file)
{
    const M3uContent content = readM3u(file);
    if (!content.headerOk) {
        m_view->showMessage(QStringLiteral("Atentie!Header necorespunzator.Headrul de baza ar trebui sa fie--> #EXTM3U"));
        return;
    }
    m_playlist.appendEntries(content.entries, content.folder);
}
