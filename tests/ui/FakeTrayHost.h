#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "platform/MessageTarget.h"
#include "ui/NotificationArea.h"

namespace uitest {

// A notification area for tests (the offscreen platform has none): whether
// it exists and where its icons sit are set by the test, which also clicks
// the icons. Installed while it lives.
class FakeTrayHost : public tray::TrayHost {
public:
    class Icon : public tray::TrayIconView {
    public:
        Icon(FakeTrayHost& host, std::function<void(platform::UINT)> clicked)
            : m_host(host), clicked(std::move(clicked))
        {
        }
        ~Icon() override { std::erase(m_host.icons, this); }
        void SetIcon(const QIcon& newIcon) override { icon = newIcon; }
        void SetToolTip(const std::string& newTip) override { tip = newTip; }
        QRect Geometry() const override { return m_host.iconGeometry; }

        QIcon icon;
        std::string tip;

    private:
        friend class FakeTrayHost;
        FakeTrayHost& m_host;
        std::function<void(platform::UINT)> clicked;
    };

    FakeTrayHost() { tray::SetTrayHost(this); }
    ~FakeTrayHost() override { tray::SetTrayHost(nullptr); }

    bool IsAvailable() const override { return available; }
    std::unique_ptr<tray::TrayIconView> CreateIcon(std::function<void(platform::UINT)> clicked) override
    {
        auto icon = std::make_unique<Icon>(*this, std::move(clicked));
        icons.push_back(icon.get());
        return icon;
    }
    QRect AreaRect() const override { return area; }
    void WatchAvailability(std::function<void()> changed) override { m_availabilityChanged = std::move(changed); }
    // The panel holding the area ends or starts.
    void SetAvailable(bool nowAvailable)
    {
        available = nowAvailable;
        if (m_availabilityChanged)
            m_availabilityChanged();
    }

    // The click may delete the icon.
    void Click(std::size_t index, platform::UINT mouseMessage)
    {
        const auto clicked = icons.at(index)->clicked;
        clicked(mouseMessage);
    }

    bool available = true;
    QRect iconGeometry;  // empty: the desktop does not tell
    QRect area;
    std::vector<Icon*> icons;

private:
    std::function<void()> m_availabilityChanged;
};

// The main window as the tray sees it: a widget that gets messages.
class FakeMainWindow : public QWidget, public platform::MessageTarget {
public:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM) override
    {
        messages.emplace_back(msg, wParam);
        if (onMessage)
            onMessage(msg, wParam);
        return 0;
    }

    std::vector<std::pair<platform::UINT, platform::WPARAM>> messages;
    std::function<void(platform::UINT, platform::WPARAM)> onMessage;
};

// A plain icon of one colour; icons compare by QIcon::cacheKey.
inline QIcon ColourIcon(Qt::GlobalColor colour)
{
    QPixmap picture(16, 16);
    picture.fill(colour);
    return QIcon(picture);
}

}  // namespace uitest
