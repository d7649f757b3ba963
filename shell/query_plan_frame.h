#pragma once
// The "Query Plan" window: a top-level frame of the "QueryPlan" document
// template holding a CQueryPlanView. The frame routes its own menu's
// commands (its registry's chain is its own), so the view's commands work
// while it is the active window, and the main frame's bars are left alone.

class CQueryPlanView;
class KDocTemplateRegistry;
struct SProgramServices;
class QWidget;

// Plugs the plan frame and view into the "QueryPlan" template; false when
// the registry has no such template.
bool InstallQueryPlanFactory(KDocTemplateRegistry& registry, const SProgramServices& services);

// The plan view inside a frame the template made; null for another frame.
CQueryPlanView* FindQueryPlanView(QWidget* frame);
