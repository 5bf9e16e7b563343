// The page's pictures, each in its light and dark version (the garden has only a light one).
import hero_dark from "../assets/pictures/dark/hero.png";
import art1_dark from "../assets/pictures/dark/1.png";
import art2_dark from "../assets/pictures/dark/2.png";
import art3_dark from "../assets/pictures/dark/3.png";
import art4_dark from "../assets/pictures/dark/4.png";
import art5_dark from "../assets/pictures/dark/5.png";
import art6_dark from "../assets/pictures/dark/6.png";
import garden_light from "../assets/pictures/light/garden.png";
import hero_light from "../assets/pictures/light/hero.png";
import art1_light from "../assets/pictures/light/1.png";
import art2_light from "../assets/pictures/light/2.png";
import art3_light from "../assets/pictures/light/3.png";
import art4_light from "../assets/pictures/light/4.png";
import art5_light from "../assets/pictures/light/5.png";
import art6_light from "../assets/pictures/light/6.png";
import logo_dark_animated from "../assets/pictures/quorvelle-dark-animated.png";
import logo_dark from "../assets/pictures/quorvelle-dark.png";
import logo_light_animated from "../assets/pictures/quorvelle-light-animated.png";
import logo_light from "../assets/pictures/quorvelle-light.png";
import type { Theme } from "./theme";

type Pair = Record<Theme, string>;

export type ArtNumber = 1 | 2 | 3 | 4 | 5 | 6;

const ART: Record<ArtNumber, Pair> = {
  1: { light: art1_light, dark: art1_dark },
  2: { light: art2_light, dark: art2_dark },
  3: { light: art3_light, dark: art3_dark },
  4: { light: art4_light, dark: art4_dark },
  5: { light: art5_light, dark: art5_dark },
  6: { light: art6_light, dark: art6_dark },
};

/** Page illustration 1 to 6 in the version of the theme. */
export function art_src(n: ArtNumber, theme: Theme): string {
  return ART[n][theme];
}

export function hero_src(theme: Theme): string {
  return theme === "dark" ? hero_dark : hero_light;
}

/** The home header's picture: the garden, which has no dark version, so the dark hero then. */
export function garden_src(theme: Theme): string {
  return theme === "dark" ? hero_dark : garden_light;
}

export function logo_src(theme: Theme, animated: boolean): string {
  if (animated) return theme === "dark" ? logo_dark_animated : logo_light_animated;
  return theme === "dark" ? logo_dark : logo_light;
}
