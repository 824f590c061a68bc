#pragma once

namespace kestovane {

// The image resource of the application's badge.
inline constexpr char kIconRedResource[] = ":/images/Icon_Red.svg";

} // namespace kestovane
