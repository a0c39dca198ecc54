#!/usr/bin/env python3
"""Writes the main menu's and the settings screen's JSON files. Run it after changing
their layout:

    python3 scripts/make_menu_scenes.py [OUT_DIR]

The scene files it writes are committed; the game reads only those. Colours follow the
play scenes' dark theme (scripts/make_scenes.py)."""

import json

from make_scenes import (ACCENT, GOLD, H, MUTED, ROOT, TEXT, WHITE, W, anchored, black_panel, fade_in, label,
                         music_object, offered_maps, ui_button)

BACKGROUND = [0.07, 0.08, 0.11, 1]
PANEL = [0.12, 0.14, 0.19, 1]
OPTION = [0.2, 0.23, 0.3, 1]      # an unmarked choice: its own colour, without a material
HIGHLIGHT = [0.98, 0.73, 0.16, 1]  # the warm yellow of a marked choice
# Opaque, since a see-through outline shows where the rounded corners overlap.
OUTLINE = [0.19, 0.21, 0.27, 1]


def icon(name, x, y, picture, size):
    return {"name": name, "position": [x, y],
            "visual": {"shape": "none", "size": [size, size], "picture": picture, "pictureColor": WHITE}}


def card(name, x, y, w, h, children=()):
    return {"name": name, "position": [x, y],
            "visual": {"shape": "roundRect", "size": [w, h], "color": PANEL, "radius": 36,
                       "outline": OUTLINE, "outlineWidth": 3},
            "children": list(children)}


def on_choice(label_object):
    """A label or icon on a choice button: dark ink when the button wears the yellow highlight."""
    label_object["behaviours"] = [{"class": "ContrastText"}]
    return label_object


def daily_row():
    """DAILY left of SETTINGS, with today's map and the time left; right of it the player's tries."""
    screen = "DailyMenu"
    return [
        anchored(ui_button("dailyButton", 160, 1160, 260, 104, "playDaily", screen, color=[0.25, 0.4, 0.62, 1],
                           radius=28, name_for="DAILY", children=[
                               label("dailyTitle", 0, -20, "DAILY", 28, color=WHITE, bold=True, w=260),
                               label("dailyInfo", 0, 22, "", 24, color=WHITE, w=260)]), "bottom"),
        anchored(label("dailyBest", 562, 1140, "", 24, color=TEXT, bold=True, w=296), "bottom"),
        anchored(label("dailyStats", 562, 1180, "", 24, color=MUTED, w=296), "bottom"),
    ]


def leaderboard_button():
    """The way to the leaderboard, at the menu's top corner, clear of the title."""
    return anchored(ui_button("leaderboardButton", 640, 58, 144, 104, "openLeaderboard", "DailyMenu", text="RANKS",
                              text_size=26, color=[0.24, 0.28, 0.36, 1], radius=52, name_for="LEADERBOARD"), "top")


def tall(label_object, h):
    """A label whose box is `h` high: a field opened over it is a thumb's height."""
    label_object["visual"]["size"][1] = h
    return label_object


def leaderboard_scene():
    """The top of each map's board and of today's daily, the player's own place and name."""
    screen = "LeaderboardScreen"
    # A tab per map the menu offers, then today's daily.
    tabs = [("board" + m["displayName"].capitalize(), m["displayName"]) for m in offered_maps()]
    tabs.append(("boardDaily", "DAILY"))
    tab_w, tab_h, gap = 150, 96, 10
    tab_buttons = [ui_button(name, (i - (len(tabs) - 1) / 2) * (tab_w + gap), 0, tab_w, tab_h, "showBoard", screen,
                             argument=i, color=OPTION, radius=24, toggle=True, children=[
                                 on_choice(label(name + "Caption", 0, 0, text, 28, color=WHITE, bold=True, w=tab_w))])
                   for i, (name, text) in enumerate(tabs)]
    row_h = 54
    rows = [label("row%d" % i, 0, -row_h * 4.5 + i * row_h, "", 30, color=WHITE, bold=i == 0, w=600)
            for i in range(10)]
    board = card("boardCard", W / 2, 680, 640, row_h * 10 + 40, rows)
    canvas_children = [
        sideways(label("title", W / 2, 104, "LEADERBOARD", 72, color=TEXT, bold=True, w=640), 324, 70, 0.9),
        sideways({"name": "tabs", "position": [W / 2, 236], "children": tab_buttons}, 324, 200, 1),
        sideways(label("status", W / 2, 330, "", 26, color=MUTED, bold=True, w=640), 324, 300, 0.9),
        sideways(anchored(board, "middle"), 956, 360, 0.95),
        sideways(anchored(label("own", W / 2, 1000, "", 30, color=TEXT, bold=True, w=640), "bottom"), 324, 385, 0.9),
        # The name the player goes by, the whole width (a note about it is long), and where its
        # field opens; NAME opens it, beside BACK: both a thumb's height, held sideways too.
        sideways(anchored(tall(label("nameLine", W / 2, 1078, "", 24, color=MUTED, bold=True, w=640), 96), "bottom"),
                 324, 470, 0.95),
        sideways(anchored(ui_button("nameButton", 190, 1190, 300, 104, "editName", screen, text="NAME", text_size=44,
                                    color=OPTION, radius=52, name_for="CHANGE YOUR NAME"), "bottom"), 164, 590, 0.95),
        sideways(anchored(ui_button("leaderboardBack", 530, 1190, 300, 104, "leaveLeaderboard", screen,
                                    text="BACK", text_size=44, radius=52, back=True, autofocus=True), "bottom"),
                 484, 590, 0.95),
        black_panel(),
        fade_in(),
    ]
    fields = {"class": screen, "yellowButton": "yellowButton", "status": "status", "own": "own",
              "nameLine": "nameLine", "nameButton": "nameButton", "blackPanel": "blackPanel"}
    fields.update({name: name for name, _ in tabs})
    fields.update({"row%d" % i: "row%d" % i for i in range(10)})
    return {
        "title": "Leaderboard",
        "background": BACKGROUND,
        "materials": {"yellowButton": HIGHLIGHT},
        "objects": [
            {"name": screen, "behaviours": [fields]},
            {"name": "Canvas", "tag": "Canvas", "ui": True, "children": canvas_children},
            music_object(),
        ],
    }


def daily_object():
    return {"name": "DailyMenu", "behaviours": [{
        "class": "DailyMenu", "dailyTitle": "dailyTitle", "dailyInfo": "dailyInfo", "dailyBest": "dailyBest",
        "dailyStats": "dailyStats", "blackPanel": "blackPanel"}]}


def main_menu():
    cells = 13
    board_px = 442
    board_centre_y = 456
    ppu = board_px / cells
    menu = "MapSelect"

    board = {"name": "board", "children": [
        {"name": "boardBackground", "position": [0, 0, 10],
         "visual": {"shape": "roundRect", "size": [cells + 0.3, cells + 0.3], "color": [0.14, 0.17, 0.15, 1],
                    "radius": 0.5}},
        {"name": "boardSurface", "position": [0, 0, 9],
         "visual": {"shape": "rect", "size": [cells, cells], "color": [0.17, 0.22, 0.18, 1]}},
        # Above the snake: it dims the demonstration so that it stays behind the menu.
        {"name": "boardShade", "position": [0, 0, -5],
         "visual": {"shape": "rect", "size": [cells, cells], "color": [0.07, 0.08, 0.11, 0.28]}},
    ]}
    snake = {"name": "MainSnake", "behaviours": [{
        "class": "MainSnake",
        "snakeSegmentPrefab": "segment", "SnakeSegmentHolder": "SnakeSegmentHolder",
        "gridSize": float(cells - 1), "gridSpacing": 1.0, "nodeSize": 1.0,
        # Six segments: long enough to read as a snake, short enough never to meet its tail.
        "excessLength": 5, "snakeMaterial": "snake", "cikis": cells,
    }]}

    maps = [("map%d" % m["menuMapType"], m["displayName"], m["menuHint"], m["menuMapType"]) for m in offered_maps()]
    map_w, map_h, gap = 206, 164, 21
    map_y = 820
    map_buttons = []
    for i, (name, text, hint, arg) in enumerate(maps):
        x = W / 2 + (i - (len(maps) - 1) / 2) * (map_w + gap)
        map_buttons.append(ui_button(name, x, map_y, map_w, map_h, "buttonSelect", menu, argument=arg,
                                     color=OPTION, radius=28, toggle=True, children=[
                                         on_choice(label(name + "Title", 0, -34, text, 40, color=WHITE, bold=True,
                                                         w=map_w)),
                                         on_choice(label(name + "Hint", 0, 12, hint, 24, color=[1, 1, 1, 0.8],
                                                         w=map_w)),
                                         # The map's best, written by the menu from the store.
                                         on_choice(label(name + "Best", 0, 50, "BEST 0", 26, color=GOLD, bold=True,
                                                         w=map_w))]))

    canvas_children = [
        label("title", W / 2, 118, "SNAKE", 112, color=ACCENT, bold=True, w=600),
        label("subtitle", W / 2, 190, "glide, grow, don't bite", 26, color=MUTED, w=600),
        # The choices and PLAY stay by the thumb at the foot of a tall phone.
        anchored(label("chooseMap", W / 2, 708, "CHOOSE A MAP", 26, color=MUTED, bold=True, w=600), "bottom"),
        *[anchored(b, "bottom") for b in map_buttons],
        anchored(ui_button("playButton", W / 2, 1000, 500, 138, "playButton", menu, text="PLAY", text_size=60,
                           radius=69, autofocus=True), "bottom"),
        anchored(ui_button("settings", W / 2, 1160, 104, 104, "settingScene", menu, picture="settings",
                           color=[0.24, 0.28, 0.36, 1], radius=52, name_for="SETTINGS"), "bottom"),
        *daily_row(),
        leaderboard_button(),
        black_panel(),
        fade_in(),
    ]
    return {
        "title": "Main menu",
        "camera": {"centre": [W / 2, board_centre_y], "pixelsPerUnit": ppu},
        "background": BACKGROUND,
        "materials": {"snake": WHITE, "yellowButton": HIGHLIGHT},
        "templates": [{"name": "segment", "visual": {"shape": "roundRect", "size": [0.9, 0.9], "radius": 0.22,
                                                      "material": "snake", "enabled": False}}],
        "objects": [
            board,
            snake,
            {"name": "SnakeSegmentHolder"},
            {"name": "snakeView", "position": [0, 0, -3], "behaviours": [{"class": "SnakeView", "snake": "MainSnake"}]},
            {"name": menu, "behaviours": [{
                "class": "MapSelect", "yellowButton": "yellowButton", **{m[0]: m[0] for m in maps},
                "settings": "settings", "blackPanel": "blackPanel"}]},
            {"name": "Canvas", "tag": "Canvas", "ui": True, "children": canvas_children},
            music_object(),
            daily_object(),
        ],
    }


# The on/off switches, one row each: the scene's button, the stored key its press turns over
# (None: MUSIC, which keeps its own operation and pictures), the caption and a hint. The game's
# table in src/game/settings/switches.h names the same buttons, keys and captions. The first
# SOUND_ROWS are how the game sounds and feels, the rest how it plays; each group has a card.
SWITCHES = [
    ("music", None, "MUSIC", "pauses all sound"),
    ("soundsSwitch", "sounds", "SOUNDS", "fruit and game over"),
    ("vibrationSwitch", "vibration", "VIBRATION", "a buzz when the snake dies"),
    ("reduceMotionSwitch", "reduceMotion", "REDUCE MOTION", "no shake, flash or sparks"),
    ("startOnFirstMoveSwitch", "startOnFirstMove", "START ON FIRST MOVE", "the snake waits for you"),
    ("ghostSwitch", "ghost", "GHOST", "your best run beside you"),
    ("relaxedSwitch", "relaxed", "RELAXED RULES", "safe fruit, calmer speed"),
    ("onlineScoresSwitch", "onlineScores", "ONLINE SCORES", "rank your runs; uses the network"),
]
SOUND_ROWS = 4
# The play card is laid out with room for this many rows, so one more switch needs no new places.
PLAY_ROOM = 4


def sideways(obj, x, y, scale):
    """Where the object stands on a 1280 x 720 landscape canvas, and at what scale."""
    obj["landscape"] = {"position": [x, y], "scale": scale}
    return obj


def settings_scene():
    screen = "SettingsScreen"
    # 96 pixels is a thumb's 48 CSS pixels on a 360-pixel-wide phone, the narrowest shape; held
    # sideways everything stands at 0.95, which keeps 48 CSS pixels on a 390-pixel-tall screen.
    thumb = 96
    option_w = 280

    def option(name, x, picture, caption, arg):
        return ui_button(name, x, 22, option_w, thumb, "controllerSelected", screen, argument=arg,
                         color=OPTION, radius=28, toggle=True, children=[
                             on_choice(icon(name + "Icon", -88, 0, picture, 64)),
                             on_choice(label(name + "Caption", 34, 0, caption, 28, color=WHITE, bold=True, w=190))])

    steering_h = 160
    steering = card("steeringCard", W / 2, 212, 640, steering_h, [
        label("steeringTitle", 0, -56, "STEERING", 26, color=MUTED, bold=True, w=600),
        option("joystickController", -155, "joystick", "JOYSTICK", 1),
        option("buttonsController", 155, "arrows", "BUTTONS", 2),
    ])
    row_h, switch_w, pad = 100, 148, 10

    def card_height(rows):
        return row_h * rows + 2 * pad

    def switch_card(name, rows):
        h = card_height(len(rows))
        children = []
        for i, (button, key, caption, hint) in enumerate(rows):
            y = -h / 2 + pad + row_h / 2 + i * row_h
            children += [label(button + "Caption", -280, y - 16, caption, 30, color=WHITE, bold=True, align="left",
                               w=10),
                         label(button + "Hint", -280, y + 22, hint, 24, color=MUTED, align="left", w=10)]
            if key is None:
                children.append(ui_button(button, 222, y, switch_w, thumb, "musicController", screen,
                                          picture="musicOn", color=OPTION, radius=thumb / 2, name_for=caption,
                                          toggle=True))
            else:
                children.append(ui_button(button, 222, y, switch_w, thumb, "switchPressed", screen, argument=key,
                                          color=OPTION, radius=thumb / 2, name_for=caption, toggle=True,
                                          children=[on_choice(label(button + "State", 0, 0, "OFF", 28, color=WHITE,
                                                                    bold=True, w=switch_w))]))
        c = card(name, W / 2, 0, 640, h, children)
        # A tap anywhere on the card, a caption or the gap between two switches, goes to the nearest.
        c["tag"] = "TapCluster"
        return c, h

    # Upright: the title, the steering, the two cards of switches one under the other, SAVE at
    # the foot. Held sideways: the title and the steering side by side above the two cards, which
    # stand side by side, and SAVE under them.
    side = 0.95
    gap = 10
    sound, sound_h = switch_card("switchesCard", SWITCHES[:SOUND_ROWS])
    play, play_h = switch_card("playSwitchesCard", SWITCHES[SOUND_ROWS:])
    sound_top = 212 + steering_h / 2 + gap
    play_top = sound_top + sound_h + gap
    assert play_top + card_height(PLAY_ROOM) + gap + thumb / 2 <= 1212, "the switches reach SAVE"
    sound["position"] = [W / 2, sound_top + sound_h / 2]
    play["position"] = [W / 2, play_top + play_h / 2]
    cards_top = 184
    canvas_children = [
        sideways(label("title", W / 2, 56, "SETTINGS", 64, color=TEXT, bold=True, w=600), 260, 58, side),
        sideways(label("subtitle", W / 2, 106, "saved the moment you choose", 24, color=MUTED, w=600), 260, 112,
                 side),
        sideways(anchored(steering, "middle"), 900, 90, side),
        sideways(anchored(sound, "middle"), 326, cards_top + sound_h * side / 2, side),
        sideways(anchored(play, "middle"), 954, cards_top + play_h * side / 2, side),
        sideways(anchored(ui_button("saveMainButton", W / 2, 1212, 460, thumb, "saveButton", screen, text="SAVE",
                                    text_size=46, radius=thumb / 2), "bottom"), 640, 644, side),
        black_panel(),
        fade_in(),
    ]
    assert cards_top + card_height(max(SOUND_ROWS, PLAY_ROOM)) * side + 6 <= 644 - thumb * side / 2, \
        "sideways, the switches reach SAVE"
    return {
        "title": "Settings",
        "background": BACKGROUND,
        "materials": {"yellowButton": HIGHLIGHT},
        "objects": [
            {"name": screen, "behaviours": [{
                "class": "controllerSelect", "yellowButton": "yellowButton",
                "joystickController": "joystickController", "buttonsController": "buttonsController",
                "music": "music", "saveMainButton": "saveMainButton", "musicOFF": "musicOff",
                "musicON": "musicOn", "blackPanel": "blackPanel"}]},
            {"name": "Canvas", "tag": "Canvas", "ui": True, "children": canvas_children},
            music_object(),
        ],
    }


def write(name, scene):
    ROOT.mkdir(parents=True, exist_ok=True)
    (ROOT / f"{name}.json").write_text(json.dumps(scene, indent=1) + "\n")


def main():
    write("NewMainMenu", main_menu())
    write("LeaderboardScene", leaderboard_scene())
    write("SettingsScene", settings_scene())


if __name__ == "__main__":
    main()
