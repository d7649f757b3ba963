#pragma once
// The floating results window: a top-level frame of the "Results" document
// template holding a CResultsView, owned by the main window (it floats over
// it and hears its settings changes). The frame routes its own menu's
// commands, as the query plan window does, so the view's commands work while
// it is the active window.

class CResultsView;
class CTarvonApp;
class KDocTemplateRegistry;
struct SProgramServices;
class QWidget;

// Plugs the results frame and view into the "Results" template; false when
// the registry has no such template.
bool InstallResultsFactory(KDocTemplateRegistry& registry, const SProgramServices& services);

// Opens a new "Results" document on what the object transfer record holds
// and shows its window, a document of the application's templates; false when
// none could be made.
bool OpenResultsWindow(CTarvonApp& app);

// The results view inside a frame the template made; null for another frame.
CResultsView* FindResultsView(QWidget* frame);
