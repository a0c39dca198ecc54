#!/usr/bin/env python3
"""Writes the play scenes' JSON files from one description, so that the maps share
their layout and differ only where the maps differ; each map's facts come from its row of the
map table, src/game/maps.json. Run it after changing the layout or the table:

    python3 scripts/make_scenes.py [OUT_DIR]

The scene files it writes are committed; the game reads only those. OUT_DIR (default
scenes/) lets a test write them elsewhere and compare."""

import json
import pathlib
import sys
from dataclasses import dataclass, field

ROOT = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "scenes"

W, H = 720, 1280
BOARD_TOP, BOARD_PX = 150, 700
PANEL_Y = 1010          # centre of the steering panel
PANEL_H = 312           # from the board's foot to the banner's top
BANNER_H = 112

WHITE = [1, 1, 1, 1]
TEXT = [0.95, 0.96, 0.98, 1]
MUTED = [0.62, 0.66, 0.74, 1]
ACCENT = [0.24, 0.78, 0.45, 1]
GO = [0.09, 0.5, 0.27, 1]      # a deep green under white button text, for 5:1 contrast
# Opaque: a translucent round rectangle would show its corner circles through its rectangles.
PANEL = [0.13, 0.15, 0.2, 1]
DIM = [0, 0, 0, 0.62]
GOLD = [1, 0.84, 0.35, 1]
# Light enough for 3:1 against the board, also as eyes without red or green cones see it, and
# striped, so that danger never rests on colour alone.
DANGER = [1, 0.48, 0.4, 1]
DANGER_STRIPES = {"pattern": "stripes", "patternColor": [0.4, 0.07, 0.08, 1], "patternSpacing": 0.5,
                  "patternWidth": 0.16}
# Every fruit wears a light ring, whatever its colour: 3:1 against the board at least.
FRUIT_RING = {"outline": [0.97, 0.96, 0.9, 1], "outlineWidth": 0.09}
INK = [0.1, 0.09, 0.05, 1]   # dark text on gold


def ui_button(name, x, y, w, h, operation, target, behaviour=None, argument=None, text="", picture=None,
              color=GO, text_size=34, radius=24, children=(), on_down=False, autofocus=False, back=False,
              name_for=None, toggle=False):
    """autofocus: the button takes the keyboard focus when it comes up; back: Escape or the back
    key presses it; name_for: what assistive technology calls it, where its text would not say;
    toggle: it is on while it wears a material (the highlight)."""
    visual = {"shape": "roundRect", "size": [w, h], "color": color, "radius": radius}
    if text:
        visual.update({"text": text, "textSize": text_size, "textColor": WHITE, "bold": True})
    if picture:
        visual.update({"picture": picture, "pictureColor": WHITE})
    button = {"target": target, "operation": operation}
    if behaviour:
        button["behaviour"] = behaviour
    if argument is not None:
        button["argument"] = argument
    if on_down:
        button["onDown"] = True
    if autofocus:
        button["autofocus"] = True
    if back:
        button["back"] = True
    if name_for:
        button["label"] = name_for
    if toggle:
        button["toggle"] = True
    b = {"name": name, "position": [x, y], "visual": visual, "button": button}
    if children:
        b["children"] = list(children)
    return b


def label(name, x, y, text, size, color=TEXT, align="center", bold=False, w=300):
    return {"name": name, "position": [x, y],
            "visual": {"size": [w, size * 1.4], "text": text, "textSize": size, "textColor": color,
                       "align": align, "bold": bold}}


def online_rank_line():
    """The leaderboard's line on the game-over card: blank until a run on a ticket ends."""
    line = label("onlineRank", 0, -56, "", 24, color=MUTED, bold=True, w=520)
    line["behaviours"] = [{"class": "OnlineRank"}]
    return line


def full_panel(name, color, children=(), shown=False, announce=False):
    """announce: a screen reader hears the panel's texts when it comes up or they change."""
    panel = {"name": name, "shown": shown, "anchor": "fill", "position": [W / 2, H / 2],
             "visual": {"shape": "rect", "size": [W, H], "color": color}, "children": list(children)}
    if announce:
        panel["announce"] = True
    return panel


def black_panel():
    # The last child of the Canvas but the fade-in, so that it covers everything while a scene
    # change waits; its fade view darkens it over that second instead of cutting to black.
    return {"name": "blackPanel", "shown": False, "anchor": "fill", "position": [W / 2, H / 2],
            "visual": {"shape": "rect", "size": [W, H], "color": [0, 0, 0, 1], "enabled": False},
            "behaviours": [{"class": "Fade", "seconds": 1.0}]}


# A map's fade from black is over within four frames at 60 Hz and two at 30, before the snake's
# first step a tenth of a second in, so that the board is seen whole before anything moves on it.
MAP_FADE_IN = 0.06


def play_cover():
    # The play screen's covering panel is the flow's; a view beside it, always shown, draws it
    # darkening over its second and, once the panel is hidden again (a resume), clearing as
    # smoothly, so the board comes back into sight instead of cutting to it.
    panel = black_panel()
    del panel["behaviours"]
    view = {"name": "blackPanelFade", "anchor": "fill", "position": [W / 2, H / 2],
            "visual": {"shape": "rect", "size": [W, H], "color": [0, 0, 0, 1], "enabled": False},
            "behaviours": [{"class": "Fade", "seconds": 1.0, "cover": "blackPanel"}]}
    return [panel, view]


def first_game_hint(ctrl):
    """A new player's first game: a note over the lower part of the board on how to steer and
    what kills, which the game fills in, shows and takes away by itself. Over the board's square
    in landscape, as the overlays' cards are."""
    card = {"name": "firstGameHintCard", "shown": False, "position": [0, BOARD_TOP + BOARD_PX * 0.78 - H / 2],
            # Two lines of text on the board itself, light on its dark green, and no panel: the
            # snake glides under them, and a panel's edges cut by the snake's redrawn areas
            # would not come out as a whole drawing does on a canvas.
            "visual": {"shape": "none", "size": [640, 124]},
            "children": [label("hintControls", 0, -24, "", 26, bold=True, w=600),
                         label("hintDanger", 0, 24, "", 24, color=[1, 0.62, 0.56, 1], bold=True, w=600)]}
    return {"name": "firstGameHint", "anchor": "fill", "position": [W / 2, H / 2],
            "visual": {"shape": "none", "size": [W, H]}, "children": [card],
            "behaviours": [{"class": "FirstGameHint", "snake": ctrl, "card": "firstGameHintCard",
                            "controls": "hintControls", "danger": "hintDanger"}]}


def fade_in(seconds=0.25):
    # Drawn over everything as a scene comes up, from black to clear.
    return {"name": "fadeIn", "anchor": "fill", "position": [W / 2, H / 2],
            "visual": {"shape": "rect", "size": [W, H], "color": [0, 0, 0, 1], "enabled": False},
            "behaviours": [{"class": "Fade", "seconds": seconds, "fadeIn": True}]}


def start_hint(cells):
    # Shown while a map waits for its first move (a stored setting), low on the board and clear
    # of the snake's start in the middle. It stands in the world, in cells, so that it stays on
    # the board in every layout, the landscape one included.
    ppu = BOARD_PX / cells
    return {"name": "startHint", "shown": False, "position": [0, -cells * 0.3, -5],
            "visual": {"shape": "roundRect", "size": [440 / ppu, 84 / ppu], "color": PANEL, "radius": 14 / ppu,
                       "text": "SWIPE TO START", "textSize": 36 / ppu, "textColor": TEXT, "bold": True}}


def anchored(obj, anchor):
    """Where the object stays on a canvas taller than 1280: top, middle, bottom or fill."""
    obj["anchor"] = anchor
    return obj


def card(name, y, h, children):
    return {"name": name, "position": [0, y - H / 2],
            "visual": {"shape": "roundRect", "size": [560, h], "color": PANEL, "radius": 36,
                       "outline": [0.24, 0.26, 0.32, 1], "outlineWidth": 3},
            "children": children}


# The map table, src/game/maps.json: one row per map, which the game's table is built from too.
MAP_TABLE = pathlib.Path(__file__).resolve().parent.parent / "src" / "game" / "maps.json"


@dataclass(frozen=True)
class MapScene:
    """One map's scene, from its row of the map table (the row's names are the game's own)."""
    class_name: str      # the map controller class
    scene: str           # the scene's file name
    title: str           # what a screen reader calls the screen
    cells: int           # the board's side
    controller_tag: str
    edge: str            # the row's EdgeRule: Wrap, DeadlyBorder or DeadlyOffBoard
    walls: bool
    score_class: str
    rainbow_class: str
    rainbow_tag: str
    ads: bool = True     # a map without advertising is the ad-free edition's, in its own folder
    fields: dict = field(default_factory=dict)  # controller fields only this map has


def map_rows():
    """The map table's rows, in its order."""
    return json.loads(MAP_TABLE.read_text())


def map_scene(row):
    return MapScene(row["className"], row["scene"], row["title"], row["cells"], row["controllerTag"],
                    row.get("edge", "Wrap"), row.get("walls", False), row["scoreClass"], row["rainbowClass"],
                    row["rainbowTag"], ads=row.get("ads", True),
                    fields={"cikis": row["wrapBy"]} if row.get("wrapBy") else {})


def offered_maps():
    """The rows the main menu offers, by their slot."""
    return sorted((r for r in map_rows() if r.get("menuMapType")), key=lambda r: r["menuMapType"])


MAPS = [map_scene(r) for r in map_rows()]


def play_scene(m):
    cls, cells, tag, walls = m.class_name, m.cells, m.controller_tag, m.walls
    rainbow_cls, rainbow_tag, score_cls, extra_fields = m.rainbow_class, m.rainbow_tag, m.score_class, m.fields
    # Only the edge rule that kills at the border marks the border; where only leaving the board
    # kills, the rim says so instead.
    deadly_edges = m.edge == "DeadlyBorder"
    deadly_rim = m.edge == "DeadlyOffBoard"
    ppu = BOARD_PX / cells
    if deadly_edges:
        # Room for a band a cell tall outside the top row, which kills as the side columns do:
        # the board is two cells smaller than landscape's square, as tall as the 720-pixel canvas.
        # An even number of pixels a cell puts the board's edges on whole pixels, where a
        # frame redrawn in parts and one drawn whole cut the band's stripes alike.
        ppu = 2 * round(W / (cells + 2) / 2)
    centre = [W / 2, BOARD_TOP + BOARD_PX / 2]
    grid = cells - 1
    ctrl = "GameController"

    def to_canvas(x, y):  # world point of a UI position, for child offsets
        return x, y

    # Where only leaving the board kills, the board's rim is drawn in the colour of danger.
    rim = DANGER if deadly_rim else [0.16, 0.2, 0.17, 1]
    board_children = [{"name": "boardBackground", "position": [0, 0, 10],
                       "visual": {"shape": "roundRect", "size": [cells + 0.4, cells + 0.4],
                                  "color": rim, "radius": 0.5, **(DANGER_STRIPES if deadly_rim else {})}},
                      {"name": "boardSurface", "tag": "SwipeArea", "position": [0, 0, 9],
                       # A swipe sets the wish as an arrow does, so it turns in its own frame.
                       "swipe": {"target": tag_obj(ctrl), "behaviour": cls, "operation": "buttonDirection"},
                       "visual": {"shape": "rect", "size": [cells, cells], "color": [0.2, 0.26, 0.21, 1]}}]
    if deadly_edges:
        half = cells / 2
        board_children += [
            {"name": "deadlyLeft", "position": [-half + 0.5, 0, 8],
             "visual": {"shape": "rect", "size": [1, cells], "color": DANGER, **DANGER_STRIPES}},
            {"name": "deadlyRight", "position": [half - 0.5, 0, 8],
             "visual": {"shape": "rect", "size": [1, cells], "color": DANGER, **DANGER_STRIPES}},
            {"name": "deadlyBottom", "position": [0, -half + 0.5, 8],
             "visual": {"shape": "rect", "size": [cells, 1], "color": DANGER, **DANGER_STRIPES}},
            # Leaving over the top kills as well: a band as thick as a side column outside the
            # top row says so.
            {"name": "deadlyTop", "position": [0, half + 0.5, 8],
             "visual": {"shape": "rect", "size": [cells, 1], "color": DANGER, **DANGER_STRIPES}},
        ]

    fields = {
        "class": cls,
        "snakeSegmentPrefab": "segment", "SnakeSegmentHolder": "SnakeSegmentHolder",
        "fruitPrefab": "fruit", "fruit1Prefab": "fruit1", "fruit2Prefab": "fruit2",
        "rainbowFruitPrefab": "rainbowFruit",
        "alive": True, "gridSize": float(grid), "gridSpacing": 1.0, "nodeSize": 1.0,
        "excessLength": 2, "fruitScore": 1, "oldDir": [0, 0],
        # Where the rainbow fruit of the game's first seconds lies: near the start, off its path.
        "rainbowIndex": [cells // 2 - 3, cells // 2 + 3],
        "snakeMaterial": "snake", "fruitMaterial": "fruitA", "fruit1Material": "fruitB",
        "fruit2Material": "fruitC",
        "gameOverScene": "gameOverScene", "blackPanel": "blackPanel", "countDown": "countDown",
        "joystick": "joystick", "madeByBrenk": "madeByBrenk", "pausedMenu": "pausedMenu",
        "pauseButton": "pauseButton", "joystickController": "joystickController",
        "buttonController": "buttonController", "startHint": "startHint",
        "replayBar": "replayBar", "replaySpeedButton": "replaySpeedButton", "replayPauseButton": "replayPauseButton",
        "restartButton": "restartButton", "watchBestButton": "watchBestButton", "sharePanel": "sharePanel",
        "shareNote": "shareNote",
    }
    fields.update(extra_fields)
    ads = m.ads  # the ad-free edition's map shows no banner to ask about
    if ads:
        fields["leaveConfirm"] = "leaveConfirm"
    if walls:
        fields["wallPrefab"] = "wall"

    templates = [
        # The segments keep the rules' cells; the snake view draws them as one gliding band.
        {"name": "segment", "visual": {"shape": "roundRect", "size": [0.9, 0.9], "radius": 0.22,
                                        "material": "snake", "enabled": False}},
        {"name": "fruit", "position": [0, 0, -1],
         "visual": {"shape": "circle", "size": [0.82, 0.82], "material": "fruitA", "picture": "leaf", **FRUIT_RING}},
        {"name": "fruit1", "position": [0, 0, -1],
         "visual": {"shape": "circle", "size": [0.82, 0.82], "material": "fruitB", "picture": "leaf", **FRUIT_RING}},
        {"name": "fruit2", "position": [0, 0, -1],
         "visual": {"shape": "circle", "size": [0.82, 0.82], "material": "fruitC", "picture": "leaf", **FRUIT_RING}},
        {"name": "rainbowFruit", "tag": rainbow_tag, "position": [0, 0, -2],
         "visual": {"shape": "none", "size": [1.0, 1.0], "picture": "rainbow"},
         "behaviours": [{"class": rainbow_cls}]},
        # Light enough for the board under it to show through while it counts.
        {"name": "countDown", "announce": True,
         "visual": {"shape": "circle", "size": [260, 260], "color": [0.1, 0.12, 0.16, 0.3], "text": "3",
                    "textSize": 150, "textColor": WHITE, "bold": True},
         "behaviours": [{"class": "countDownScript"}]},
    ]
    if walls:
        templates.append({"name": "wall", "position": [0, 0, -1],
                          "visual": {"shape": "roundRect", "size": [0.96, 0.96], "radius": 0.12,
                                     "color": [0.64, 0.67, 0.74, 1], "outline": [0.36, 0.38, 0.45, 1],
                                     "outlineWidth": 0.06, "pattern": "hatch", "patternColor": [0.4, 0.42, 0.5, 1],
                                     "patternSpacing": 0.34, "patternWidth": 0.05}})

    # Big enough for a thumb (over 56 CSS pixels on a 360-pixel phone), and the panel around
    # them gives every gap to the nearest arrow.
    arrows = [("upButton", 360, PANEL_Y - 98, "up", "arrowUp"),
              ("downButton", 360, PANEL_Y + 98, "down", "arrowDown"),
              ("leftButton", 360 - 172, PANEL_Y, "left", "arrowLeft"),
              ("rightButton", 360 + 172, PANEL_Y, "right", "arrowRight")]
    arrow_buttons = [ui_button(n, x - W / 2, y - PANEL_Y, 150, 112, "buttonDirection", tag_obj(ctrl),
                               behaviour=cls, argument=arg, picture=pic, color=[0.24, 0.28, 0.36, 1], on_down=True,
                               name_for=arg.upper())
                     for (n, x, y, arg, pic) in arrows]

    canvas_children = [
        {"name": "topBar", "position": [W / 2, 66],
         "visual": {"shape": "rect", "size": [W, 132], "color": [0.1, 0.11, 0.15, 1]}},
        label("scoreLabel", 28, 56, "SCORE0", 36, align="left", bold=True, w=10),
        # Beside the score while a best run is raced: points ahead of it or behind, shown by the race.
        {**label("paceLabel", 28, 102, "0 VS BEST", 24, align="left", bold=True, w=10), "shown": False},
        label("highScoreLabel", W - 28, 56, "HIGH SCORE: 10", 30, color=GOLD, align="right", w=10),
        label("madeByBrenk", W / 2, 120, "a Snake Studio game", 24, color=MUTED, w=400),
        # 100 pixels: a thumb's 48 CSS pixels on a 360-pixel-wide phone and in landscape.
        ui_button("pauseButton", W / 2, 56, 100, 100, "gamePaused", tag_obj(ctrl), behaviour=cls, picture="pause",
                  color=[0.24, 0.28, 0.36, 1], radius=50, name_for="PAUSE"),
        {"name": "joystickController", "anchor": "bottom", "position": [W / 2, PANEL_Y], "children": [
            {"name": "joystick", "position": [0, 0],
             "visual": {"shape": "circle", "size": [270, 270], "color": [0.2, 0.23, 0.3, 1],
                        "outline": [0.34, 0.38, 0.48, 1], "outlineWidth": 6},
             "joystick": {"radius": 110, "deadZone": 0.12}}]},
        {"name": "buttonController", "tag": "ButtonPanel", "anchor": "bottom", "position": [W / 2, PANEL_Y],
         "visual": {"shape": "none", "size": [W, PANEL_H]}, "children": arrow_buttons},
        # Under every card and cover: a note on play, which they take away.
        first_game_hint(ctrl),
        full_panel("pausedMenu", DIM, [
            card("pausedCard", H / 2 - 40, 360, [
                label("pausedTitle", 0, -110, "PAUSED", 56, bold=True),
                ui_button("resumeButton", 0, 10, 380, 104, "resume", tag_obj(ctrl), behaviour=cls,
                          text="RESUME", autofocus=True),
                ui_button("pausedMenuButton", 0, 126, 380, 96, "mainMenu", tag_obj(ctrl), behaviour=cls,
                          text="MAIN MENU", color=[0.3, 0.33, 0.42, 1], text_size=28),
            ])], announce=True),
        # The card's centre sits 60 pixels lower than its content's reference, so the content keeps
        # its place on screen and the card grows downwards by a row for WATCH, WATCH BEST and SHARE.
        full_panel("gameOverScene", DIM, [
            card("gameOverCard", H / 2 + 20, 700, [
                label("gameOverTitle", 0, -280, "GAME OVER", 56, color=[1, 0.47, 0.43, 1], bold=True, w=500),
                label("finalScoreCaption", 0, -218, "SCORE", 24, color=MUTED, bold=True),
                label("finalScore", 0, -160, "0", 88, bold=True),
                label("finalBest", 0, -90, "BEST 10", 30, color=GOLD, bold=True),
                online_rank_line(),
                # A ribbon across the card's top edge, shown only when this game set the record;
                # square-cornered enough not to pass for a button.
                {"name": "newBest", "shown": False, "position": [0, -350],
                 "visual": {"shape": "roundRect", "size": [230, 58], "color": GOLD, "radius": 10,
                            "text": "NEW BEST", "textSize": 30, "textColor": INK, "bold": True}},
                ui_button("restartButton", 0, 10, 380, 104, "restartGame", tag_obj(ctrl), behaviour=cls,
                          text="PLAY AGAIN", autofocus=True),
                ui_button("mainMenuButton", 0, 132, 380, 96, "mainMenu", tag_obj(ctrl), behaviour=cls,
                          text="MAIN MENU", color=[0.3, 0.33, 0.42, 1], text_size=30, back=True),
                # WATCH BEST is there while the map has a best run other than this game.
                ui_button("watchButton", -185, 250, 146, 96, "watchReplay", tag_obj(ctrl), behaviour=cls,
                          text="WATCH", color=[0.25, 0.4, 0.62, 1], text_size=26),
                {**ui_button("watchBestButton", 0, 250, 204, 96, "watchBest", tag_obj(ctrl), behaviour=cls,
                             text="WATCH BEST", color=[0.25, 0.4, 0.62, 1], text_size=26), "shown": False},
                ui_button("shareButton", 185, 250, 146, 96, "shareReplay", tag_obj(ctrl), behaviour=cls,
                          text="SHARE", color=[0.25, 0.4, 0.62, 1], text_size=26),
            ])], announce=True),
        # While a replay plays: whose run it is, its speed, pause, skip to the end and leave, over
        # the steering panel. The tag's text is the controller's: "REPLAY: " and whose run.
        {"name": "replayBar", "shown": False, "anchor": "bottom", "position": [W / 2, PANEL_Y + 70], "children": [
            {"name": "replayTag", "position": [0, -132], "announce": True,
             "visual": {"shape": "roundRect", "size": [500, 64], "color": GOLD, "radius": 12,
                        "text": "REPLAY: THIS GAME", "textSize": 30, "textColor": INK, "bold": True}},
        ] + [
            ui_button(name, x, 0, 158, 96, op, tag_obj(ctrl), behaviour=cls, text=text,
                      color=[0.25, 0.4, 0.62, 1], text_size=30)
            for (name, x, op, text) in [("replaySpeedButton", -255, "replaySpeed", "1x"),
                                        ("replayPauseButton", -85, "replayPause", "PAUSE"),
                                        ("replaySkipButton", 85, "replaySkip", "SKIP"),
                                        ("replayLeaveButton", 255, "replayLeave", "LEAVE")]]},
        # What SHARE did where no share sheet took the link: copied, with its QR code to scan.
        full_panel("sharePanel", DIM, [
            card("shareCard", H / 2 - 20, 700, [
                label("shareNote", 0, -300, "LINK COPIED", 34, bold=True, w=520),
                {"name": "shareQr", "position": [0, -20],
                 "visual": {"shape": "none", "size": [420, 420]}, "behaviours": [{"class": "QrView"}]},
                ui_button("shareCloseButton", 0, 270, 300, 90, "closeShare", tag_obj(ctrl), behaviour=cls,
                          text="OK"),
            ])]),
        # Asked when a tap on the banner's PLAY would leave a game in play: it stands alone
        # over the paused game, whose menu is hidden meanwhile.
        *([full_panel("leaveConfirm", DIM, [
            card("leaveCard", H / 2 - 40, 360, [
                label("leaveTitle", 0, -110, "LEAVE THIS GAME?", 44, bold=True, w=520),
                ui_button("stayButton", 0, 10, 380, 104, "stayInGame", tag_obj(ctrl), behaviour=cls,
                          text="STAY"),
                ui_button("goButton", 0, 130, 380, 84, "leaveForAd", tag_obj(ctrl), behaviour=cls,
                          text="GO", color=[0.3, 0.33, 0.42, 1], text_size=28),
            ])])] if ads else []),
        *play_cover(),
        fade_in(MAP_FADE_IN),
    ]

    scene = {
        # What a screen reader calls the screen when it comes up.
        "title": m.title,
        "camera": {"centre": centre, "pixelsPerUnit": ppu},
        "background": [0.07, 0.08, 0.11, 1],
        "materials": {"snake": WHITE, "fruitA": [1, 0, 0, 1], "fruitB": [1, 0, 0, 1], "fruitC": [1, 0, 0, 1]},
        "templates": templates,
        "objects": [
            {"name": "board", "children": board_children},
            {"name": ctrl, "tag": tag, "behaviours": [fields]},
            {"name": "SnakeSegmentHolder"},
            # The ghost of the map's best run: over the board, under the fruit, walls and snake, which
            # stand at depth 0 once placed on their cells.
            {"name": "raceView", "position": [0, 0, 1],
             "behaviours": [{"class": "RaceView", "snake": ctrl, "pace": "paceLabel"}]},
            {"name": "snakeView", "position": [0, 0, -3],
             "behaviours": [{"class": "SnakeView", "snake": ctrl, "shake": True}]},
            # In front of the snake: the ring that marks its head while play waits to go on.
            {"name": "headMarker", "position": [0, 0, -4], "behaviours": [{"class": "HeadMarker", "snake": ctrl,
                                                                           "view": "snakeView"}]},
            start_hint(cells),
            {"name": "Canvas", "tag": "Canvas", "ui": True,
             "behaviours": [{"class": score_cls, "score": "scoreLabel", "highScore": "highScoreLabel",
                             "finalScore": "finalScore", "finalScoreCaption": "finalScoreCaption",
                             "finalBest": "finalBest", "newBest": "newBest"}],
             "children": canvas_children},
            music_object(),
        ] + sound_objects(),
    }
    return scene


def music_object():
    """The music keeper: the first one to wake plays on across every scene change."""
    return {"name": "BackgroundMusic", "behaviours": [
        {"class": "AudioSource", "clip": "music", "loop": True, "playOnStart": True, "volume": 0.6},
        {"class": "MusicScript"}]}


def sound_objects():
    return [
        {"name": "CollectSound", "behaviours": [
            {"class": "AudioSource", "volume": 0.9},
            {"class": "CollectSound", "collectSound": "fruit"}]},
        {"name": "gameOverSound", "behaviours": [
            {"class": "AudioSource"},
            {"class": "gameOverSound", "gameOverSound1": "gameOver"}]},
    ]


def tag_obj(name):
    return name


def write(name, scene, sub=None):
    folder = ROOT / sub if sub else ROOT
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"{name}.json").write_text(json.dumps(scene, indent=1) + "\n")


def main():
    for m in MAPS:
        write(m.scene, play_scene(m), sub=None if m.ads else "adfree")


if __name__ == "__main__":
    main()
