import { vi, type Mock } from "vitest";
import type { EntryActions } from "@/components/entry-menu";

/** Entry actions that record their calls. */
export function fakeEntryActions(): {
  [K in keyof EntryActions]: Mock<EntryActions[K]>;
} {
  return {
    navigate: vi.fn(),
    openFile: vi.fn(),
    reveal: vi.fn(),
    copyPath: vi.fn(),
    trash: vi.fn(),
  };
}
