// The data types a library entry is dragged with, from the library into a practice being composed.

export const CONTENT_DRAG_TYPE = 'application/x-vorameline-content';
export const PRACTICE_DRAG_TYPE = 'application/x-vorameline-practice';
