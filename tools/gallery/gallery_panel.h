#pragma once
// The gallery's window: one of each skinned control on a dialog's background,
// with the skin applied as a dialog applies it.

class QWidget;

namespace gallery {

QWidget* CreateControlsPanel();

}  // namespace gallery
