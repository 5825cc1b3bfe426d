#pragma once
// The viewer's registration as an application with its file types, as the options dialog
// asks for it after a language change.

// Renews the registered type names in the current language when the viewer is registered.
void RefreshRegistrationIfRegistered();
