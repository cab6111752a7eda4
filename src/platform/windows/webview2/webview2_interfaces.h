#pragma once
// The WebView2 SDK's COM interfaces (WebView2.h, which defines their IIDs) as ComRef and
// ComObject know them: each with its IID and the interfaces it extends.

#include <windows.h>

#include <WebView2.h>

#include "windows/com_ref.h"

namespace wordloom::windows {

// Handlers the host implements.
WORDLOOM_COM_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
WORDLOOM_COM_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
WORDLOOM_COM_INTERFACE(ICoreWebView2ExecuteScriptCompletedHandler);
WORDLOOM_COM_INTERFACE(ICoreWebView2NavigationStartingEventHandler);
WORDLOOM_COM_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler);
WORDLOOM_COM_INTERFACE(ICoreWebView2ScriptDialogOpeningEventHandler);
WORDLOOM_COM_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler);
WORDLOOM_COM_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler);

// Options the host hands to the runtime.
WORDLOOM_COM_INTERFACE(ICoreWebView2EnvironmentOptions);
WORDLOOM_COM_INTERFACE(ICoreWebView2EnvironmentOptions4);
WORDLOOM_COM_INTERFACE(ICoreWebView2CustomSchemeRegistration);

// Objects the runtime hands to the host.
WORDLOOM_COM_INTERFACE(ICoreWebView2Environment);
WORDLOOM_COM_INTERFACE(ICoreWebView2Controller);
WORDLOOM_COM_INTERFACE(ICoreWebView2Controller2, ICoreWebView2Controller);
WORDLOOM_COM_INTERFACE(ICoreWebView2);
WORDLOOM_COM_INTERFACE(ICoreWebView2Settings);
WORDLOOM_COM_INTERFACE(ICoreWebView2Settings2, ICoreWebView2Settings);
WORDLOOM_COM_INTERFACE(ICoreWebView2Settings3, ICoreWebView2Settings2);
WORDLOOM_COM_INTERFACE(ICoreWebView2Deferral);
WORDLOOM_COM_INTERFACE(ICoreWebView2HttpRequestHeaders);
WORDLOOM_COM_INTERFACE(ICoreWebView2HttpResponseHeaders);
WORDLOOM_COM_INTERFACE(ICoreWebView2WebResourceRequest);
WORDLOOM_COM_INTERFACE(ICoreWebView2WebResourceResponse);
WORDLOOM_COM_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs);
WORDLOOM_COM_INTERFACE(ICoreWebView2NavigationStartingEventArgs);
WORDLOOM_COM_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs);
WORDLOOM_COM_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs);
WORDLOOM_COM_INTERFACE(ICoreWebView2ScriptDialogOpeningEventArgs);

}  // namespace wordloom::windows
