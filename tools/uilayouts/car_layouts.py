#!/usr/bin/env python3
"""Writes the car's sell screen and hold layouts:
data/Game/UI/CarScreen.xml and data/Game/UI/Car.xml.

Run from the repository root after changing the tables below; the written
files are kept in the repository."""

PRODUCTS = [
    "Ore", "Wool", "Skin", "Steel", "Sword", "Halberd", "Net", "Fish", "FishButt", "ProcSkin",
    "Armor", "TorvekArmor", "Wood", "Stone", "Salt", "Probka", "Rope", "Smola", "YotunHelmet", "CvergCloth",
    "FirePotion", "GromPotion", "IcePotion", "Horn", "FireStone", "HorseShoe", "Fire", "Honey", "ProcHorn",
    "Basket", "Helypart", "Fuel", "HoneyBut", "Wheat", "Clever", "Ice", "Kashtan", "Lipa", "CagedBear",
    "CagedSmallCverg", "CagedYotun", "CagedBigCverg", "CagedGromGiant", "CagedFireGiant", "CagedIneyGiant",
]
PETS = ["Boar", "BoarUp", "Ram", "RamUp", "Yak", "YakUp", "Bull", "Unicorn", "IneyHorse", "FireHorse", "Heydrum"]
FONT = 'Font="Fonts/regular.fnt" Texture="Fonts/regular.png" Localized="0"'
BUTTON = ('Picture="Common/button.png" anim_columns="4" frames_count="4" frame_normal="0" frame_hover="1" '
          'frame_pressed="2" frame_disabled="3"')
DEEP = 4510


def text_button(tag, label, pos, size, deep, indent):
    pad = " " * indent
    return (f'{pad}<{tag} Visible="1" Enable="1" {BUTTON} position="{pos}" size="{size}" deep="{deep}">\n'
            f'{pad}  <Sounds Click="Sounds/click.wav" Hover="Sounds/hover.wav"/>\n'
            f'{pad}  <Text Visible="1" Enable="1" {FONT} String="{label}" Color="FFFFFFFF" color_hover="FF2B2118"'
            f' color_pressed="FFC8E6C9" color_disabled="FF4A4A4A" offset_pressed="0 1" Offset="1" Speed="40"/>\n'
            f'{pad}</{tag}>\n')


def line(tag, picture, name, states=None):
    """One line; the positions are offsets from the line's place."""
    out = f'    <{tag} Visible="1" Enable="1">\n'
    out += f'      <Icon Visible="1" Enable="1" Picture="{picture}" position="0 0" size="28 28" deep="{DEEP}">\n'
    out += ('        <Tip ShowDelayTime="0.3">\n'
            f'          <Panel Visible="1" Enable="1" Picture="Common/row.png" size="140 30" deep="{DEEP + 40}"'
            ' Offset="20 10"/>\n'
            f'          <Texts><Title Tag="Title" Visible="1" Enable="1" {FONT} String="{name}"'
            ' Color="FF3E2723"/></Texts>\n'
            '        </Tip>\n')
    out += '      </Icon>\n'
    out += f'      <CountText Visible="1" Enable="1" position="30 0" size="40 18" deep="{DEEP}" {FONT} Color="FF3E2723"/>\n'
    out += f'      <PictureX Visible="1" Enable="1" Picture="Game/UI/cross.png" position="58 0" size="12 12" deep="{DEEP}"/>\n'
    out += f'      <CostText Visible="1" Enable="1" position="86 0" size="40 18" deep="{DEEP}" {FONT} Color="FF1B5E20"/>\n'
    out += f'      <IconMoney Visible="1" Enable="1" Picture="Test/coin.png" position="112 0" size="14 14" deep="{DEEP}"/>\n'
    out += text_button("Sell1Button", "1", "146 0", "40 24", DEEP + 1, 6)
    out += text_button("SellAllButton", "All", "196 0", "52 24", DEEP + 1, 6)
    if states:
        out += '      <States>\n'
        for s in states:
            out += f'        <S Picture="{s}"/>\n'
        out += '      </States>\n'
    out += f'    </{tag}>\n'
    return out


def car_screen():
    out = '<?xml version="1.0" encoding="utf-8"?>\n'
    out += '<!-- The car\'s sell screen: goods lines on the left, the animal window low on the right,\n'
    out += '     the hold below. The room right of the goods lines\' top and below their lowest line\n'
    out += '     stays free for the tutorial\'s tips: the screen\'s own (TipPos), the sell-all button\'s\n'
    out += '     of the first line, hanging right of the lines, and the sell-one button\'s of the lowest\n'
    out += '     line, hanging below them. Written by tools/uilayouts/car_layouts.py. -->\n'
    out += '<CarScreen Visible="0" Enable="0" TranparencySpeed="4" TipPos="560 150">\n'
    out += '  <Background>\n'
    out += '    <Back Visible="1" Enable="1" Picture="Game/UI/screen.png" position="400 300" size="780 580" deep="4500"/>\n'
    out += '  </Background>\n'
    out += '  <ProductLines>\n'
    for name in PRODUCTS:
        out += line("L", f"Game/Products/{name}.png", name).replace("\n    <L", "\n    <L")
    out += '  </ProductLines>\n'
    out += '  <PetLines>\n'
    for name in PETS:
        out += line("L", f"Game/UI/CarHold/pet_{name}.png", name)
    out += '  </PetLines>\n'
    out += line("CatLine", "Game/UI/CarHold/cat0.png", "Cat", [f"Game/UI/CarHold/cat{i}.png" for i in range(4)])
    out += line("DogLine", "Game/UI/CarHold/dog0.png", "Dog", [f"Game/UI/CarHold/dog{i}.png" for i in range(4)])
    out += '  <ProductPlaces>\n'
    for i in range(45):
        col, row = divmod(i, 11)
        # Two columns shown; places past the second column are used by
        # larger stocks and stay on the screen's left half.
        x = 40 + (col % 2) * 260
        y = 40 + row * 30 + (col // 2) * 8
        out += f'    <P pos="{x} {y}"/>\n'
    out += '  </ProductPlaces>\n'
    out += '  <PetPlaces>\n'
    for i in range(7):
        out += f'    <P pos="552 {264 + i * 34}"/>\n'
    out += '  </PetPlaces>\n'
    out += text_button("OkButton", "OK", "560 540", "120 40", 4520, 2)
    out += text_button("CancelButton", "Cancel", "700 540", "120 40", 4520, 2)
    out += (f'  <SellMoneyText Visible="1" Enable="1" position="440 540" size="80 20" deep="4521" {FONT} Color="FF1B5E20">\n'
            '    <Coin Visible="1" Enable="1" Picture="Test/coin.png" position="-36 0" size="14 14" deep="4522"/>\n'
            '  </SellMoneyText>\n')
    out += '  <MoneyBack Visible="1" Enable="1" Picture="Game/UI/strip.png" position="440 542" size="110 36" deep="4519"/>\n'
    out += ('  <Scroll Visible="1" Enable="1" Picture="Game/UI/CarHold/scroll_bar.png" position="782 332" size="16 170"'
            ' deep="4512" Min="0" Max="1" Layout="1">\n'
            '    <Slider Visible="1" Enable="1" Picture="Game/UI/CarHold/scroll_knob.png" size="24 24" deep="4513"/>\n'
            '  </Scroll>\n')
    out += '</CarScreen>\n'
    return out


def car_hold():
    out = '<?xml version="1.0" encoding="utf-8"?>\n'
    out += '<!-- The car\'s hold inside the sell screen: the car of each upgrade level with its\n'
    out += '     cargo places, and the box looks. The car is a truck on the road: no water foam\n'
    out += '     under it throws drops over the screen. Written by tools/uilayouts/car_layouts.py. -->\n'
    out += '<Car Visible="1" Enable="1" CenterPosition="230 470">\n'
    out += '  <SlotProto Visible="1" Enable="1" Picture="Game/UI/CarHold/slot.png" size="40 40" deep="4515"/>\n'
    out += '  <Upgrades0>\n'
    for level in range(5):
        places = 4 + level * 2
        out += f'    <Up{level} MaxStdProductPlaces="{3 + level}">\n'
        out += (f'      <Picture Visible="1" Enable="1" Picture="Game/UI/CarHold/car{level}.png" position="230 470"'
                f' size="420 110" deep="4514"/>\n')
        out += '      <ProductPlaces>\n'
        for j in range(places):
            out += f'        <P>{-150 + j * 44} -6</P>\n'
        out += '      </ProductPlaces>\n'
        out += f'    </Up{level}>\n'
    out += '  </Upgrades0>\n'
    # A copy takes the attributes and elements of its source, not their
    # texts: each world writes its cargo places out again, one line per level.
    out += '  <!-- The other worlds\' cars are the first world\'s. A copy takes no texts,\n'
    out += '       so each world writes its cargo places out again. -->\n'
    for w in range(1, 7):
        out += f'  <Upgrades{w} copy="Upgrades0">\n'
        for level in range(5):
            places = ''.join(f'<P>{-150 + j * 44} -6</P>' for j in range(4 + level * 2))
            out += f'    <Up{level}><ProductPlaces>{places}</ProductPlaces></Up{level}>\n'
        out += f'  </Upgrades{w}>\n'
    out += '  <ProductBoxes>\n'
    for i, name in enumerate(PRODUCTS):
        cap = ' Capacity="5"' if name.startswith("Caged") else (' Capacity="20"' if name in ("Wood", "Stone") else '')
        out += (f'    <B Visible="1" Enable="1" Picture="Game/Products/{name}.png" size="36 36" deep="4517"{cap}>\n'
                f'      <Sounds Click="Sounds/click.wav"/>\n'
                f'      <CountProgress Visible="1" Enable="1" Picture="Game/UI/CarHold/bar.png" position="0 22"'
                f' size="36 6" Side="2"/>\n'
                f'    </B>\n')
    out += '  </ProductBoxes>\n'
    out += '  <PetBoxes>\n'
    for i, name in enumerate(PETS + ["Cat", "Dog"]):
        pic = (f"Game/UI/CarHold/{name.lower()}0.png" if name in ("Cat", "Dog") else
               f"Game/UI/CarHold/pet_{name}.png")
        cap = ' Capacity="3"' if i >= 6 else ''
        out += (f'    <B Visible="1" Enable="1" Picture="{pic}" size="36 36" deep="4517"{cap}>\n'
                f'      <Sounds Click="Sounds/click.wav"/>\n'
                f'      <CountProgress Visible="1" Enable="1" Picture="Game/UI/CarHold/bar.png" position="0 22"'
                f' size="36 6" Side="2"/>\n')
        if name in ("Cat", "Dog"):
            out += f'      <{name}States>\n'
            for s in range(4):
                out += f'        <S Picture="Game/UI/CarHold/{name.lower()}{s}.png"/>\n'
            out += f'      </{name}States>\n'
        out += '    </B>\n'
    out += '  </PetBoxes>\n'
    out += '</Car>\n'
    return out


if __name__ == "__main__":
    with open("data/Game/UI/CarScreen.xml", "w", encoding="utf-8") as f:
        f.write(car_screen())
    with open("data/Game/UI/Car.xml", "w", encoding="utf-8") as f:
        f.write(car_hold())
