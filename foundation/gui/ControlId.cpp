#include "foundation/gui/ControlId.h"

#include <algorithm>
#include <atomic>

#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

// Windows look their controls up at every text, state and tip they set,
// and a look asks every descendant for its id by name: a list fill with its
// details line spent more on finding its labels than on setting them. So
// one look notes all of a window's controls by id, and the note serves
// while no control anywhere was given an id since (the only way its answer
// could change for a control that is still the window's own). A control
// that went or moved away, or an id not in the note, is looked for again.
struct WindowControls {
    QHash<int, QPointer<QWidget>> byId;
    unsigned idGeneration = 0;
};

std::atomic<unsigned> g_idGeneration{0};

QHash<const QWidget*, WindowControls>& NotedWindows()
{
    thread_local QHash<const QWidget*, WindowControls> noted;
    return noted;
}

WindowControls& NoteControls(QWidget* window, unsigned generation)
{
    auto& noted = NotedWindows();
    // Windows come and go (every opening of a dialog is a new one): what
    // the gone ones left is dropped now and then.
    constexpr qsizetype kPurgeAt = 256;
    if (noted.size() >= kPurgeAt && !noted.contains(window))
        noted.removeIf([](const auto& entry) {
            const auto& byId = entry.value().byId;
            return std::all_of(byId.cbegin(), byId.cend(), [](const auto& control) { return control.isNull(); });
        });
    WindowControls& controls = noted[window];
    controls.byId.clear();
    controls.idGeneration = generation;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // A dialog the window keeps as a child has controls of its own,
        // often with the same ids; they are not the window's.
        if (child->window() != window->window())
            continue;
        const QVariant id = child->property(kControlIdProperty);
        if (id.isValid() && !controls.byId.contains(id.toInt()))
            controls.byId.insert(id.toInt(), child);
    }
    return controls;
}

// The noted control, when the note still holds for it; null otherwise.
QWidget* NotedControl(const WindowControls& controls, QWidget* window, int controlId)
{
    const auto it = controls.byId.constFind(controlId);
    if (it == controls.byId.cend())
        return nullptr;
    QWidget* control = it->data();
    // An ancestor within the same window is what a look asks for.
    return control && window->isAncestorOf(control) ? control : nullptr;
}

}  // namespace

void SetControlId(QWidget* control, int controlId)
{
    control->setProperty(kControlIdProperty, controlId);
    g_idGeneration.fetch_add(1, std::memory_order_relaxed);
}

QWidget* FindControl(QWidget* window, int controlId)
{
    if (!window)
        return nullptr;
    const unsigned generation = g_idGeneration.load(std::memory_order_relaxed);
    auto& noted = NotedWindows();
    if (auto it = noted.constFind(window); it != noted.cend() && it->idGeneration == generation) {
        if (QWidget* control = NotedControl(*it, window, controlId))
            return control;
    }
    return NotedControl(NoteControls(window, generation), window, controlId);
}
