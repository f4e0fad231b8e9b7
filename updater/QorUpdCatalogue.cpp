// The version file and the component catalogue of CQorUpdApp.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <sys/stat.h>

#include <pugixml.hpp>

#include "foundation/Settings.h"
#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "updater/BatchScripts.h"
#include "updater/FileVersionInfo.h"
#include "updater/LangStrings.h"
#include "updater/QorUpdApp.h"
#include "updater/RegCheck.h"
#include "updater/UpdaterLog.h"

namespace {

// The element's name without a namespace prefix.
const char* BaseName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

std::string Trimmed(const char* text)
{
    std::string s = text;
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
    return s;
}

// The element's own text: its text and CDATA children, trimmed.
std::string TextOf(const pugi::xml_node& node) { return Trimmed(node.text().get()); }

bool AttributeIs(const pugi::xml_node& node, const char* name, const char* value)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute && strcasecmp(attribute.value(), value) == 0;
}

int Number(const std::string& text) { return std::atoi(text.c_str()); }

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

// In document order, without recursion: a hostile feed may nest deeply.
void CollectByBaseName(const pugi::xml_node& root, const char* name, std::vector<pugi::xml_node>& out)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && std::strcmp(BaseName(node), name) == 0)
            out.push_back(node);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != root)
            node = node.parent();
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
}

// The encoding the XML declaration names, lower case; empty without one.
std::string DeclaredEncoding(const std::string& bytes)
{
    if (bytes.compare(0, 5, "<?xml") != 0)
        return {};
    const size_t end = bytes.find("?>");
    const std::string declaration = bytes.substr(0, end);
    const size_t at = declaration.find("encoding");
    if (at == std::string::npos)
        return {};
    const size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string::npos)
        return {};
    const size_t close = declaration.find(declaration[quote], quote + 1);
    if (close == std::string::npos)
        return {};
    std::string encoding = declaration.substr(quote + 1, close - quote - 1);
    std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return encoding;
}

// The line and column of a byte offset, counted from 1.
void LineAndPosition(const std::string& text, ptrdiff_t offset, int& line, int& position, std::string& source)
{
    line = 1;
    size_t lineStart = 0;
    const size_t end = std::min(static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)), text.size());
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    position = static_cast<int>(end - lineStart) + 1;
    const size_t lineEnd = text.find('\n', lineStart);
    source = text.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
}

std::string UpToLastSeparator(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string AfterLastSeparator(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string CQorUpdApp::ResolvePathPlaceholder(const std::string& componentName, const std::string& path) const
{
    if (strcasecmp(path.c_str(), "%TARGETDIR%") == 0)
        return m_config.GetModuleFolder();
    if (strcasecmp(path.c_str(), "%WINDIR%") == 0) {
        const std::string folder = platform::WindowsFolder().string();
        LogLine(LOG_INFO, "%s: Using windir path %s", componentName.c_str(), folder.c_str());
        return folder;
    }
    if (strcasecmp(path.c_str(), "%WINSYSDIR%") == 0) {
        const std::string folder = platform::SystemFolder().string();
        LogLine(LOG_INFO, "%s: Using winsysdir path %s", componentName.c_str(), folder.c_str());
        return folder;
    }
    if (strcasecmp(path.c_str(), "%TEMPDIR%") == 0) {
        const std::string folder = m_tempFolder.string();
        LogLine(LOG_INFO, "%s: Using tempdir path %s", componentName.c_str(), folder.c_str());
        return folder;
    }
    return path;
}

bool CQorUpdApp::ReadVersionFile(const std::filesystem::path& file)
{
    m_catalogue.clear();
    // A resident updater reads a new file at every check: a notice or
    // version of an earlier one must not outlive it.
    m_versionAttribute.clear();
    m_hintId = -1;
    m_hintUrl.clear();
    m_hintLabel.clear();
    LogLine(LOG_IN, "before xml parse\r\n");
    pugi::xml_document document;
    LogLine(LOG_IN, "after xml parse init\r\n");
    std::string bytes = platform::ReadWholeFile(file).value_or(std::string());
    // pugixml knows the Unicode forms and ISO-8859-1; any other 8-bit
    // declaration (windows-1252 above all) is read as Windows-1252 here.
    const std::string encoding = DeclaredEncoding(bytes);
    pugi::xml_encoding parseAs = pugi::encoding_auto;
    if (!encoding.empty() && encoding.rfind("utf", 0) != 0 && encoding != "iso-8859-1" && encoding != "latin1" &&
        encoding != "iso_8859-1" && encoding != "ucs-2") {
        bytes = platform::Cp1252ToUtf8(bytes);
        parseAs = pugi::encoding_utf8;
    }
    const pugi::xml_parse_result parsed =
        bytes.empty() ? pugi::xml_parse_result()
                      : document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, parseAs);
    LogLine(LOG_IN, "after xml parse load\r\n");
    if (!parsed || !document.document_element()) {
        int line = 0, position = 0;
        std::string source;
        LineAndPosition(bytes, parsed.offset, line, position, source);
        const char* reason = bytes.empty() ? "the file is missing or empty\r\n" : parsed.description();
        LogLine(LOG_IN, "Error 0x%.8X on line %d, position %d\r\nReason: %sSource: %s",
                0xC00CE500u + static_cast<unsigned>(parsed.status), line, position, reason, source.c_str());
        return false;
    }
    const pugi::xml_node root = document.document_element();
    m_versionAttribute = root.attribute("version").value();

    std::vector<pugi::xml_node> modules, obsoletes, messages;
    CollectByBaseName(document, "module", modules);
    CollectByBaseName(document, "obsolete", obsoletes);
    CollectByBaseName(document, "msg", messages);
    for (const pugi::xml_node& node : modules)
        ReadModule(&node);
    for (const pugi::xml_node& node : obsoletes)
        ReadObsolete(&node);
    for (const pugi::xml_node& node : messages)
        ReadMsg(&node);
    return true;
}

void CQorUpdApp::ReadModule(const void* element)
{
    const pugi::xml_node& node = *static_cast<const pugi::xml_node*>(element);
    CUpdateFile record;
    record.SetQueue(AttributeIs(node, "queue", "true"));
    record.SetRun(AttributeIs(node, "run", "always"));
    record.SetRunCond(AttributeIs(node, "run", "cond"));
    record.SetExist(AttributeIs(node, "exist", "true"));
    const pugi::xml_attribute id = node.attribute("id");
    if (!id) {
        m_catalogue.push_back(record);
        return;
    }
    const std::string name = LocalFileName(Trimmed(id.value()));
    // The name becomes a file name below the program folder and a registry key.
    if (!IsSafeFileName(name)) {
        LogLine(LOG_ERR, "Error: refused module id %s", id.value());
        return;
    }
    record.SetName(name);

    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string tag = BaseName(child);
        const std::string text = TextOf(child);
        if (tag == "fileversion") {
            record.SetRemoteVersion(text);
            LogLine(LOG_INFO, "%s: Remote Version: %s", name.c_str(), text.c_str());
        } else if (tag == "filesize") {
            record.SetFileSize(Number(text));
        } else if (tag == "install") {
            record.SetInstall(text);
        } else if (tag == "subpath") {
            if (!IsSafeSubpath(text)) {
                LogLine(LOG_ERR, "Error: refused subpath %s of module %s", text.c_str(), name.c_str());
                return;
            }
            std::string subpath = text;
            std::replace(subpath.begin(), subpath.end(), '\\', '/');
            record.SetSubpath(WithoutTrailingSeparators(subpath));
        } else if (tag == "uninstall") {
            record.SetUninstall(text);
        } else if (tag == "winver") {
            record.SetWinver(Number(text));
        } else if (tag == "filedate") {
            record.SetRemoteTime(static_cast<int32_t>(std::strtoll(text.c_str(), nullptr, 10)));
        } else if (tag == "rename") {
            const std::string rename = LocalFileName(text);
            if (!IsSafeFileName(rename)) {
                LogLine(LOG_ERR, "Error: refused rename %s of module %s", text.c_str(), name.c_str());
                return;
            }
            record.SetRename(rename);
        } else if (tag == "md5hash") {
            record.SetMd5(text);
        } else if (tag == "link") {
            const pugi::xml_attribute folder = child.attribute("folder");
            if (!folder)
                continue;
            const std::string lang = child.attribute("lang").value();
            if (!child.attribute("lang") || (strcasecmp(lang.c_str(), "de") == 0 && m_language != kLangGerman) ||
                (strcasecmp(lang.c_str(), "fr") == 0 && m_language != kLangFrench))
                continue;
            const std::string folderValue = folder.value();
            const bool desktop = strcasecmp(folderValue.c_str(), "%DESKTOP%") == 0;
            const bool autostart = strcasecmp(folderValue.c_str(), "%AUTOSTART%") == 0;
            // The link name and a menu subfolder become path parts.
            if (!IsSafeFileName(text) || (!desktop && !autostart && !IsSafeFileName(folderValue))) {
                LogLine(LOG_ERR, "Error: refused link %s in %s of module %s", text.c_str(), folderValue.c_str(),
                        name.c_str());
                continue;
            }
            const char* kind = desktop ? "Desktop" : autostart ? "Startup" : "Programs";
            std::string base = m_osClass == 1 ? GetUserShellFolder(kind)
                                              : GetCommonShellFolder(std::string("Common ") + kind);
            base = WithoutTrailingSeparators(base);
            if (base.empty())
                continue;
            CUpdateFile::CShellLink link;
            link.linkPath = desktop || autostart ? base + "/" + text + ".lnk"
                                                 : base + "/" + folderValue + "/" + text + ".lnk";
            link.command = child.attribute("cmd").value();
            record.AddLink(link);
        } else if (tag == "path") {
            record.SetPath(WithoutTrailingSeparators(ResolvePathPlaceholder(name, text)));
        } else {
            LogLine(LOG_ERR, "XML-Version-File Parsing-Unknwon Tag: %s", tag.c_str());
        }
    }
    m_catalogue.push_back(record);
}

void CQorUpdApp::ReadObsolete(const void* element)
{
    const pugi::xml_node& node = *static_cast<const pugi::xml_node*>(element);
    const pugi::xml_attribute id = node.attribute("id");
    if (!id)
        return;
    const std::string name = LocalFileName(Trimmed(id.value()));
    if (!IsSafeFileName(name)) {
        LogLine(LOG_ERR, "Error: refused obsolete id %s", id.value());
        return;
    }
    CUpdateFile record;
    record.SetName(name);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || std::strcmp(BaseName(child), "subpath") != 0)
            continue;
        const std::string subpath = TextOf(child);
        if (!IsSafeSubpath(subpath)) {
            LogLine(LOG_ERR, "Error: refused subpath %s of obsolete %s", subpath.c_str(), name.c_str());
            return;
        }
        std::string normal = subpath;
        std::replace(normal.begin(), normal.end(), '\\', '/');
        record.SetSubpath(WithoutTrailingSeparators(normal));
    }

    const auto lookUp = [&](const std::string& keyPath, bool withSubpath) {
        CRegCheck records(keyPath);
        RegComponent component;
        component.keyName = record.GetKeyName();
        if (!records.GetComponent(component))
            return false;
        if (!FileExists(component.path)) {
            records.DeleteComponent(component.keyName);
            return true;
        }
        std::string folder = UpToLastSeparator(component.path);
        const std::string& subpath = record.GetSubpath();
        if (withSubpath && !subpath.empty() && folder.size() > subpath.size())
            folder = folder.substr(0, folder.size() - subpath.size() - 1);
        record.SetPath(folder);
        record.SetObsolete(true);
        m_catalogue.push_back(record);
        return true;
    };
    if (!lookUp(InstalledRecordKey(m_config.GetRegHKLM(), record.GetSubpath()), true))
        lookUp("Software\\Xaldo", false);
}

void CQorUpdApp::ReadMsg(const void* element)
{
    const pugi::xml_node& node = *static_cast<const pugi::xml_node*>(element);
    if (const pugi::xml_attribute id = node.attribute("id"))
        m_hintId = std::atoi(id.value());
    if (!AttributeIs(node, "type", "link"))
        return;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || strcasecmp(BaseName(child), "url") != 0)
            continue;
        const pugi::xml_attribute lang = child.attribute("lang");
        if (!lang)
            continue;
        const bool fits = (strcasecmp(lang.value(), "en") == 0 && m_language == kLangEnglish) ||
                          (strcasecmp(lang.value(), "de") == 0 && m_language == kLangGerman) ||
                          (strcasecmp(lang.value(), "fr") == 0 && m_language == kLangFrench);
        if (!fits)
            continue;
        m_hintUrl = TextOf(child);
        m_hintLabel = child.attribute("label").value();
    }
}

void CQorUpdApp::MigrateComponentRecord(const CUpdateFile& component)
{
    CRegCheck current(InstalledRecordKey(m_config.GetRegHKLM(), component.GetSubpath()));
    RegComponent record;
    record.keyName = component.GetKeyName();
    if (current.GetComponent(record))
        return;
    CRegCheck old("Software\\Xaldo");
    if (!old.GetComponent(record))
        return;
    current.AddComponent(record);
}

void CQorUpdApp::ReadLocalVersions()
{
    for (CUpdateFile& component : m_catalogue) {
        MigrateComponentRecord(component);
        const std::string file = component.GetInstalledFile();
        struct stat st {};
        if (component.GetPath().empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            // Read again (the expert list's refresh): a file that has gone
            // since is no longer installed.
            if (!component.GetLocalVersion().empty())
                component.SetLocalVersion("", 0);
            continue;
        }
        CFileVersionInfo info;
        std::string version;
        if (info.Open(file))
            version = info.GetString("FileVersion");
        else
            version = std::to_string(static_cast<long>(st.st_size));
        component.SetLocalVersion(version, static_cast<int64_t>(st.st_mtime));
    }
}

void CQorUpdApp::SelectUpdates()
{
    m_updateList.clear();
    // A file in use is replaced (or removed) by a script once its program
    // has ended; until then the old file is still there. The updater is such
    // a program itself: a resident one would offer its own new file at
    // every check while its script waits for it.
    auto pending = [](const CUpdateFile& component) {
        if (!IsSafeFileName(component.GetName()) || !IsQueuedScriptPending(component.GetName()))
            return false;
        LogLine(LOG_INFO, "Queued copy still pending: %s", component.GetName().c_str());
        return true;
    };
    for (const CUpdateFile& component : m_catalogue) {
        if (component.GetObsolete()) {
            if (!component.GetLocalVersion().empty() && !pending(component)) {
                LogLine(LOG_INFO, "Found obsolete file: %s", component.GetName().c_str());
                m_updateList.push_back(component);
            }
        } else if (component.IsNewer(m_osClass) && (!component.GetExist() || !component.GetLocalVersion().empty()) &&
                   !pending(component)) {
            LogLine(LOG_INFO, "Need to update: %s", component.GetName().c_str());
            m_updateList.push_back(component);
        }
    }
}

void CQorUpdApp::SelectComponent(const std::string& name)
{
    m_updateList.clear();
    for (const CUpdateFile& component : m_catalogue) {
        if (strcasecmp(component.GetKeyName().c_str(), name.c_str()) == 0) {
            LogLine(LOG_INFO, "Single Component Update: %s", component.GetName().c_str());
            m_updateList.push_back(component);
        }
    }
}

int CQorUpdApp::ReadInstalledComponents()
{
    m_catalogue.clear();
    ReadInstalledKey(m_config.GetRegHKLM());
    return static_cast<int>(m_catalogue.size());
}

void CQorUpdApp::ReadInstalledKey(const std::string& keyPath)
{
    CRegCheck records(keyPath);
    std::vector<RegComponent> components;
    std::vector<std::string> groups;
    records.EnumComponents(components, groups);
    for (const RegComponent& component : components) {
        CUpdateFile record;
        record.SetName(AfterLastSeparator(component.path));
        record.SetPath(UpToLastSeparator(component.path));
        record.SetLocalVersion(component.version,
                               static_cast<int32_t>(std::strtoll(component.date.c_str(), nullptr, 10)));
        record.SetUninstall(component.uninstall);
        record.SetRegistryKey(keyPath);
        if (strcasecmp(record.GetName().c_str(), "KelpoUpd.exe") == 0 || record.GetName() == LocalFileName("KelpoUpd.exe"))
            record.SetQueue(true);
        m_catalogue.push_back(record);
    }
    for (const std::string& group : groups)
        ReadInstalledKey(keyPath + "\\" + group);
}
