#pragma once
// The codes the motors' firmware checks before it starts its boot loader, sent
// as raw text commands by the boot-loader entry (FlashUtilsModule).

namespace halvane::BootCodes {

/// Sent before BootCodeA to node types 1 to 6; waits up to LeadInTimeoutMs.
inline constexpr char LeadIn[] = "X";
inline constexpr int LeadInTimeoutMs = 8000;
/// Node types 1 to 6.
inline constexpr char BootCodeA[] = "~BT1";
/// Node types 46, 47, 59, and other nodes whose firmware is above 4.0.0.
inline constexpr char BootCodeB[] = "~BOOTLDR~2";
/// Other nodes whose firmware is 0.0.1 to 4.0.0.
inline constexpr char BootCodeC[] = "~BOOT~3";
/// Time-out of every boot code.
inline constexpr int CodeTimeoutMs = 50;

} // namespace halvane::BootCodes
