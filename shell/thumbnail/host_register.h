#pragma once
// The host's own registration for the current user: `--register` claims the thumbnailer file
// for this program and the extensions of PELLAVO_THUMB_EXTS (else the 20 defaults);
// `--unregister` gives back every claim of ours, listed or not, with the record.
namespace vrellshell {

bool RegisterHost();
bool UnregisterHost();

}  // namespace vrellshell
