// What the view may not do: leave the program's page, open new windows, show its own menu.
#include "platform/desktop/window_parts.h"

#include "platform/desktop/opener_rule.h"

namespace korvex::window_parts {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(kPageOrigin))
        return FALSE;  // the program's own page
    webkit_policy_decision_ignore(decision);
    window_trace(w, "navigation refused: " + uri);
    // A link the user clicked opens in the system's browser.
    if (webkit_navigation_action_is_user_gesture(action) && opener_url_allowed(uri))
        open_uri_in_system(uri);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no new windows
}

// The view's own menu (with entries that save or open what is under the pointer) never shows.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
    window_trace(static_cast<WebWindow*>(data), "context menu refused");
    return TRUE;
}

}  // namespace korvex::window_parts
