#!/usr/bin/env python3
# Writes the seed corpus of fuzz_savedlevel: one mode byte (1 = story game),
# then a saved-level file image laid out field by field by hand. The first
# four end with the tail (the older form, without the award facts); the
# "facts-" ones carry them.
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def i(v):
    return struct.pack("<i", v)


def u(v):
    return struct.pack("<I", v)


def f(v):
    return struct.pack("<f", v)


def b(v):
    return bytes([1 if v else 0])


def image(story, houses=(), plots=(), products=(), grass=(), air=None, car=(0, 0.0, 15, 15),
          pets=None, dogs=(0, 0, 0, 0), cats=(0, 0, 0, 0), enemies=(), facts=None):
    out = i(2) + u(150) + f(12.5) + bytes(57) + b"".join(i(0) for _ in range(45))
    if story:
        out += i(3) + bytes(520) + i(0) + b"".join(i(1) for _ in range(26))
    out += i(1) + f(4.0) + i(0)                                   # well
    out += i(0) + b"".join(i(2 if k == 0 else 0) for k in range(45))  # depot
    out += i(0) + u(car[0]) + f(car[1]) + i(car[2]) + i(car[3])   # car
    out += i(0)                                                   # airplane
    goods = air[2] if air else []
    out += u(air[0] if air else 0) + f(air[1] if air else 0) + u(len(goods)) + b"".join(u(g) for g in goods)
    out += u(len(houses)) + b"".join(houses)
    out += u(len(plots)) + b"".join(plots)
    out += u(len(products)) + b"".join(products)
    out += u(len(grass)) + b"".join(grass)
    out += b"".join(i(n) for n in (pets or [0] * 11))
    out += b"".join(i(n) for n in dogs) + b"".join(i(n) for n in cats)
    out += u(len(enemies)) + b"".join(i(t) for t in enemies)
    out += i(1) + i(0) + b(0) + b(1) + b(0) + b(0) + b(1) + b(0)
    out += i(0) + i(0) + i(0) + i(0) + i(0) + f(3.0) + f(1.5) + b(0) + b(1) + i(0) + i(0)
    if facts is not None:
        out += b"AWRD" + b(facts[0]) + b(facts[1])                 # picked by hand, upgraded
    return out


house = i(3) + i(1) + i(15) + i(15) + u(2) + i(0) + f(1.25) + i(2) + u(1) + f(0.5)
plot = i(4) + i(5) + b(1) + bytes(3) + i(0)
product = i(7) + f(2.0) + f(300) + f(200)
caged = i(40) + f(1.0) + f(350) + f(250) + i(2) + i(1)
tuft = f(310) + f(220) + f(0.75)
full = dict(houses=[house], plots=[plot], products=[product, caged], grass=[tuft],
            air=(60, 3.5, [5, 2, 9, 1]), car=(120, 4.0, 4, 15),
            pets=[1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0], dogs=(0, 1, 1, 0), cats=(1, 0, 0, 0), enemies=[0, 2])

os.makedirs(HERE, exist_ok=True)
for name, story, kw in [("empty-normal", False, {}), ("empty-story", True, {}),
                        ("full-normal", False, full), ("full-story", True, full),
                        ("facts-normal", False, dict(full, facts=(1, 0))),
                        ("facts-story", True, dict(full, facts=(0, 1)))]:
    with open(os.path.join(HERE, name + ".bin"), "wb") as out:
        out.write(bytes([1 if story else 0]) + image(story, **kw))
