#pragma once
// The options Wordloom creates its WebView2 environment with: the SDK version it was built
// against, and the page's own scheme (wordloom://app) registered so the runtime lets the host
// answer its requests and treats the page as a secure context.

#include "windows/com_ref.h"
#include "windows/webview2/webview2_interfaces.h"

namespace wordloom::windows {

// The runtime version the WebView2 SDK that scripts/windows-deps restores (1.0.2903.40) targets;
// the runtime checks it is at least this new.
inline constexpr const wchar_t* kTargetBrowserVersion = L"131.0.2903.40";

// Options for CreateCoreWebView2EnvironmentWithOptions (also answering for
// ICoreWebView2EnvironmentOptions4, whose custom schemes hold the page's scheme).
ComRef<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace wordloom::windows
