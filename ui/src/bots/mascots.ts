// The mascots of the six built-in bots on a 240-unit canvas: coloured rounded rectangles and ovals.
import type { CSSProperties } from "react";

export interface Shape {
  x: number;
  y: number;
  w: number;
  h: number;
  radius: string;
  fill?: string;
  style?: CSSProperties;
}

export interface Mascot {
  colour: string;
  name: string;
  glyph?: string;
  shapes: Shape[];
}

const oval = (x: number, y: number, w: number, h: number, fill?: string): Shape => ({ x, y, w, h, radius: "50%", fill });
const eyes = (x1: number, x2: number, y: number): Shape[] => [oval(x1, y, 14, 18, "#FFFFFF"), oval(x2, y, 14, 18, "#FFFFFF")];

export const MASCOTS: Record<string, Mascot> = {
  seg: {
    colour: "#2E9E6A",
    name: "cadeado",
    shapes: [
      {
        x: 82,
        y: 44,
        w: 76,
        h: 84,
        radius: "38px 38px 0 0",
        fill: "transparent",
        style: { border: "17px solid #2E9E6A", borderBottom: "none", boxSizing: "border-box" },
      },
      { x: 62, y: 100, w: 116, h: 94, radius: "30px" },
      ...eyes(99, 127, 132),
    ],
  },
  jur: {
    colour: "#6B4EE6",
    name: "martelo de juiz",
    shapes: [
      { x: 108, y: 120, w: 24, h: 82, radius: "12px" },
      { x: 62, y: 66, w: 116, h: 62, radius: "24px" },
      { x: 50, y: 58, w: 26, h: 78, radius: "12px" },
      { x: 164, y: 58, w: 26, h: 78, radius: "12px" },
      ...eyes(100, 126, 88),
    ],
  },
  mkt: {
    colour: "#F2603F",
    name: "balão de fala",
    shapes: [
      { x: 66, y: 132, w: 44, h: 48, radius: "50% 50% 50% 8px" },
      { x: 50, y: 54, w: 140, h: 106, radius: "53px" },
      ...eyes(100, 126, 96),
    ],
  },
  ven: { colour: "#E9A21B", name: "cifrão", glyph: "$", shapes: eyes(102, 124, 80) },
  fin: {
    colour: "#F07CA0",
    name: "porquinho",
    shapes: [
      oval(66, 58, 40, 40),
      oval(134, 58, 40, 40),
      oval(56, 70, 128, 120),
      ...eyes(90, 135, 98),
      oval(96, 126, 48, 32, "#FFFFFF"),
      oval(109, 136, 7, 11),
      oval(124, 136, 7, 11),
    ],
  },
  tec: {
    colour: "#3550E8",
    name: "robozinho",
    shapes: [
      oval(106, 40, 28, 28),
      { x: 114, y: 58, w: 12, h: 24, radius: "6px" },
      { x: 52, y: 108, w: 16, h: 40, radius: "8px" },
      { x: 172, y: 108, w: 16, h: 40, radius: "8px" },
      { x: 62, y: 76, w: 116, h: 104, radius: "36px" },
      ...eyes(96, 131, 114),
    ],
  },
};
