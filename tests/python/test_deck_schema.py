"""The deck's JSON schema: stable bytes in the standard layout, a valid
draft 2020-12 schema that accepts the decks the reader accepts and refuses
the shapes it refuses, and the keyword order of its objects."""
import json

import jsonschema
import pytest
import yaml

import vantelorix as vx

SAMPLE = """\
option: plane
units: {length: m, force: N}
materials:
  - {id: 1, name: steel, E: 2.1e+11, nu: 0.3, rho: 7850, g_dyn: 9.81, alpha_temp: 1.2e-05}
sections:
  - {id: 1, name: s, kind: constant, props: {sx: 0.01, sy: 0.005, sz: 0.005, ix: 1.0e-5, iy: 2.0e-5, iz: 3.0e-5,
     ipol: 4.0e-5, vy: 0.1, wy: 0.1, vz: 0.2, wz: 0.2, exty: 0, extz: 0}}
  - {id: 2, kind: var_lin, props_or: {sx: 1}, props_ex: {sx: 2}, axis: z}
  - {id: 3, kind: var_para, props_or: {}, props_mi: {}, props_ex: {}}
nodes:
  - {id: 1, x: 0, y: 0, z: 0}
  - {id: 2, x: 5, y: 0, z: 0}
bars:
  - {id: 1, n1: 1, n2: 2, section: 1, material: 1, beta: 0.1, releases: [rz_or], ecc_or: [0, 0, 0.1],
     ecc_ex: null, soil: [1, 2, 3, 4], soil_zones: [[1, 2, 3, 4, 5]]}
supports:
  - {node: 1, fixed: [dx, dy, rz], rot_alpha: 0.2}
  - {node: 2, elastic_diag: [1, 2, 3, 4, 5, 6]}
  - {node: 2, elastic_full: [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1]}
cable_elements:
  - {id: 1, n1: 1, n2: 2, l0: 5.1, ea: 1.0e+8, w: 10}
load_cases:
  - id: 1
    name: all words
    loads:
      - {type: nodal_force, node: 2, fx: 1, fy: 2, fz: 3, mx: 4, my: 5, mz: 6}
      - {type: bar_uniform, bar: 1, fy: -1, frame: local}
      - {type: bar_linear, bar: 1, w1: [0, 1, 0], w2: [0, 2, 0], x1: 0.1, x2: 0.9, frame: pro}
      - {type: bar_parabolic, bar: 1, w1: [0, 1, 0], wmid: [0, 2, 0], w2: [0, 1, 0]}
      - {type: imposed_strain, bar: 1, eps_x: 1.0e-4, kappa_x: 0, kappa_y: 0, kappa_z: 1.0e-5}
      - {type: defor, bar: 1}
      - {type: defor_uni, bar: 1}
      - {type: imposed_strain_linear, bar: 1, e1: [0, 0, 0, 1], e2: [0, 0, 0, 2]}
      - {type: defor_lin, bar: 1}
      - {type: dislocation, bar: 1, at: 0.5, jump: [0, 0, 0.001, 0]}
      - {type: defor_con, bar: 1, at: 0.5}
      - {type: shear_dislocation, bar: 1, at: 0.5, vy: 0.01, vz: 0}
      - {type: defor_dy_dz, bar: 1, at: 0.5}
      - {type: support_disp, node: 1, dx: ~, dy: 0.01, dz: null, rx: 0, ry: 0, rz: 0}
      - {type: thermal, bar: 1, dt: 20, gy: 1, gz: 0}
      - {type: thermal_uniform, bar: 1, dt: 10}
      - {type: thermal_gradient, bar: 1, gy: 5}
      - {type: self_weight, gx: 0, gy: -9.81, gz: 0}
      - {type: bar_concentrated, bar: 1, at: 0.3, fx: 0, fy: -10, fz: 0, frame: global}
study:
  - {bar: 1, name: span, divisions: 8}
  - {bar: 1, rel: [0.0, 0.5, 1.0]}
  - {bar: 1, abs: [0.0, 2.5]}
combinations: []
envelopes: {}
"""


@pytest.fixture(scope="module")
def text():
    return vx.model_schema_json()


@pytest.fixture(scope="module")
def schema(text):
    return json.loads(text)


def test_stable_text_in_the_standard_layout(text):
    assert vx.model_schema_json() == text
    assert text.endswith("}\n") and not text.endswith("\n\n")
    assert text == json.dumps(json.loads(text), indent=2, ensure_ascii=False) + "\n"
    lines = text.splitlines()
    assert lines[0] == "{"
    assert lines[1] == '  "$schema": "https://json-schema.org/draft/2020-12/schema",'
    assert [ln.split('"')[1] for ln in lines[2:5]] == ["title", "description", "type"]
    assert lines[5] == '  "properties": {'


def test_root_and_definitions(schema):
    jsonschema.Draft202012Validator.check_schema(schema)
    assert list(schema) == ["$schema", "title", "description", "type", "properties", "additionalProperties",
                            "required", "$defs"]
    assert schema["title"] == "vantelorix model (MVP subset)"
    assert schema["description"].startswith("Declarative YAML model format for the vantelorix linear-static MVP. ")
    assert schema["description"].count(". ") == 3
    props = schema["properties"]
    assert list(props) == sorted(props) and list(props)[list(props).index("nodes") + 1] == "option"
    assert schema["required"] == ["option"]
    for free in ("units", "combinations", "envelopes"):
        assert list(props[free]) == ["description", "default"] and props[free]["default"] is None
    assert "default" not in props["bars"]
    assert list(schema["$defs"]) == ["BarDto", "CableElementDto", "LoadCaseDto", "LoadDto", "MaterialDto", "NodeDto",
                                     "PropsDto", "SectionDto", "StudySectionDto", "SupportDto"]
    for name, d in schema["$defs"].items():
        assert d["type"] == "object" and d["additionalProperties"] is False, name
    load = schema["$defs"]["LoadDto"]["properties"]
    assert list(load) == sorted(load)
    assert "required" not in schema["$defs"]["PropsDto"]
    assert schema["$defs"]["MaterialDto"]["properties"]["nu"]["default"] == 0.2
    assert '"default": 9.81' in json.dumps(schema["$defs"]["MaterialDto"])


def test_keyword_order_inside_key_schemas(schema):
    d = schema["$defs"]
    assert list(d["BarDto"]["properties"]["ecc_or"]) == ["type", "default", "items", "maxItems", "minItems"]
    assert d["BarDto"]["properties"]["ecc_or"]["type"] == ["array", "null"]
    assert list(d["SupportDto"]["properties"]["elastic_full"]) == ["description", "type", "default", "items",
                                                                    "maxItems", "minItems"]
    assert list(d["LoadDto"]["properties"]["frame"]) == ["description", "type", "default", "enum"]
    assert d["LoadDto"]["properties"]["frame"]["enum"] == ["global", "glo", "local", "loc", "projected", "pro"]
    assert list(d["StudySectionDto"]["properties"]["divisions"]) == ["type", "format", "default", "minimum"]
    assert list(d["SectionDto"]["properties"]["props"]) == ["anyOf"]
    assert list(d["SectionDto"]["properties"]["axis"]) == ["description", "type", "default"]
    assert list(d["SectionDto"]) == ["type", "properties", "additionalProperties", "required"]
    assert list(d["StudySectionDto"]) == ["description", "type", "properties", "additionalProperties", "required"]


def deck(**changes):
    d = yaml.safe_load(SAMPLE)
    for path, value in changes.items():
        target = d
        *head, last = path.split("__")
        for part in head:
            target = target[int(part)] if part.isdigit() else target[part]
        target[last] = value
    return d


def test_accepts_what_the_reader_accepts_and_refuses_the_rest(schema, tmp_path):
    validator = jsonschema.Draft202012Validator(schema)
    validator.validate(yaml.safe_load(SAMPLE))
    p = tmp_path / "sample.yaml"
    p.write_text(SAMPLE.replace("cable_elements:\n  - {id: 1, n1: 1, n2: 2, l0: 5.1, ea: 1.0e+8, w: 10}\n", ""))
    with pytest.raises(ValueError, match="^analysis failed: "):  # read and lowered; the model check judges it
        vx.solve_yaml(str(p))
    for bad in (deck(nodes__0__name="n"), deck(Option="plane"), deck(bars__0__ecc_or=[1, 2]),
                deck(supports__2__elastic_full=[1.0] * 20), deck(sections__0__kind="cone"),
                deck(load_cases__0__loads__0__Fx=1), deck(study__0__divisions=-1)):
        assert not validator.is_valid(bad)


@pytest.mark.parametrize("record", [
    {"type": "bar_linear", "bar": 1, "fy": -1000},
    {"type": "nodal_force", "node": 2, "dy": -1000},
    {"type": "bar_uniform", "bar": 1, "w1": [0, -1000, 0]},
    {"type": "self_weight", "gy": -9.81, "bar": 1},
    {"type": "support_disp", "node": 1, "fy": -1000},
    {"type": "bar_concentrated", "bar": 1, "fy": -1000},
    {"type": "defor_con", "bar": 1, "jump": [0, 0, 0, 1e-3]},
    {"type": "thermal_uniform", "dt": 20},
])
def test_a_load_record_with_another_types_keys_or_without_a_key_it_needs(schema, tmp_path, record):
    """The schema and the reader refuse the same records."""
    d = deck()
    d["load_cases"][0]["loads"] = [record]
    assert not jsonschema.Draft202012Validator(schema).is_valid(d)
    p = tmp_path / "deck.yaml"
    p.write_text(yaml.safe_dump(d, sort_keys=False))
    with pytest.raises(ValueError, match="^load failed: YAML parse error: load_cases\\[0\\]\\.loads\\[0\\]"):
        vx.solve_yaml(str(p))
