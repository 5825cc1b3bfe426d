#pragma once
// What the views and the print command call of the explorer frame above them: which state the
// frame shows, and the hand-back of the pane's grid when the viewer's grid mode ends. These are
// the frame's own functions, defined in viewer/explorer; they are declared here, with the state
// they name, so that neither includes its headers.
namespace app {
struct AppContext;
}  // namespace app

namespace views {

// The explorer frame's two states: its list, or the viewer's image.
enum class UiState { List = 0, Image = 1 };

}  // namespace views

namespace explorer {
// The frame's state; the image state while there is no frame.
views::UiState CurrentState(app::AppContext& ctx);
// The viewer's thumbnail-grid mode closed while the pane shows its list: the pane's grid ends
// its rename and tip and starts again at its top with nothing selected.
void HandBackGridFromViewer();
}  // namespace explorer
