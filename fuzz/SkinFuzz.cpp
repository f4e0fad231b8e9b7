// The skin file "kelpo.smf" as the dialer loads it at start: the input is
// the file, beside two small pictures it may name. The kit puts its sheet
// on the program (taken apart by widget class where it can be), a window
// with the usual controls is drawn under it, each object is drawn and its
// rectangle asked for, and the kit lets the skin go again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/SkinFile.h"
#include "foundation/gui/SkinKit.h"
#include "fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = fuzzsupport::MakeMachine("skinfuzz") / "program";
    fs::create_directories(g_folder / "skin");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QApplication(*argc, *argv);
    QImage logo(24, 12, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    logo.save(QString::fromStdString((g_folder / "skin" / "logo.png").string()));
    std::ofstream(g_folder / "skin" / "broken.png") << "\x89PNG\r\n\x1a\nnot really";
    skinkit::Initialize(nullptr, "Vorlando", 0, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    const fs::path file = g_folder / "kelpo.smf";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const SkinFile skin = ParseSkinFile(std::string_view(reinterpret_cast<const char*>(data), size), g_folder);
    if (skinkit::LoadSkinFile(file.string()) != 1)
        std::abort();  // a file that can be read always loads

    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* picture = new QLabel(&window);
    layout->addWidget(picture);
    layout->addWidget(new QPushButton(QStringLiteral("&Verbinden"), &window));
    layout->addWidget(new QCheckBox(QStringLiteral("Automatisch"), &window));
    layout->addWidget(new QLineEdit(QStringLiteral("0192"), &window));
    window.resize(200, 120);
    for (const auto& [name, object] : skin.objects) {
        skinkit::DrawObject(picture, name, "Vorlando");
        skinkit::DrawObject(&window, name, "Vorlando");
        if (const skinkit::ObjectHandle handle = skinkit::OpenObject(name)) {
            SkinRect rect;
            int value = -1;
            skinkit::GetObjectRect(handle, &rect, &value);
            skinkit::CloseObject(handle);
        }
    }
    (void)window.grab();
    skinkit::Exit();
    skinkit::Initialize(nullptr, "Vorlando", 0, nullptr);
    return 0;
}
