// Page state that lives until the next reload.
import type { Settings } from './settings-model';

export interface GameStatus {
  hasGameData: boolean;
  hasUnpackedImage: boolean;
  hasExecutable: boolean;
  isReady: boolean;
  [key: string]: unknown;
}

export const page: {
  currentSettings: Settings;
  lastStatus: GameStatus;
  // From a build's start (or its first stage event) until its end event.
  buildRunning: boolean;
} = {
  currentSettings: {} as Settings,
  lastStatus: { hasGameData: false, hasUnpackedImage: false, hasExecutable: false, isReady: false },
  buildRunning: false,
};
