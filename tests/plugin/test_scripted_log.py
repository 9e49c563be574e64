# Lines as the scripted plug-in writes them (the same as its native tests expect).
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from scripted_log import parse_line  # noqa: E402


def test_full_line():
    line = ('plugin=scripted_a id=1 msg=5 name=EV_SHOWDIALOGS params=[b:0] result=[s:"done"] answer=0 sent=['
            'CM_SETVARIABLE(s:"InstallPath", s:"C:\\\\Demo scripted_a")=0; '
            'CM_SETFEATURESTATE(s:"Nope", i:1)=-1; '
            'CM_CALCACTIONS(s:"<actions><return expression=\\"5\\"/></actions>", i:0)=0[s:"5"]; '
            'CM_GETFEATURE(s:"Docs")=0[s:"Docs", s:"Documentation", s:"", b:0, s:"Main", s:"Tools"]; '
            'MY_NOTE(s:"Tools", i:3, b:1)=0[]; '
            'EV_START()=0]')
    e = parse_line(line)
    assert (e["plugin"], e["id"], e["msg"], e["name"]) == ("scripted_a", 1, 5, "EV_SHOWDIALOGS")
    assert e["params"] == [("b", False)]
    assert e["result"] == [("s", "done")]
    assert e["answer"] == 0
    sent = e["sent"]
    assert [s["name"] for s in sent] == ["CM_SETVARIABLE", "CM_SETFEATURESTATE", "CM_CALCACTIONS",
                                         "CM_GETFEATURE", "MY_NOTE", "EV_START"]
    assert sent[0]["params"] == [("s", "InstallPath"), ("s", "C:\\Demo scripted_a")]
    assert sent[0]["result"] is None
    assert sent[1]["answer"] == -1
    assert sent[2]["params"][0] == ("s", '<actions><return expression="5"/></actions>')
    assert sent[3]["result"][3] == ("b", False)
    assert sent[3]["result"][5] == ("s", "Tools")
    assert sent[4]["result"] == []
    assert sent[5] == {"name": "EV_START", "params": [], "answer": 0, "result": None}


def test_short_lines():
    e = parse_line('plugin=scripted_b id=2 msg=4096 name= params=[s:"a\\nb\\x01"] answer=raise sent=[]\n')
    assert e["name"] == "" and e["answer"] == "raise" and e["sent"] == [] and e["result"] is None
    assert e["params"] == [("s", "a\nb\x01")]
    e = parse_line('plugin=scripted_a id=1 msg=3 name=EV_START params=[] answer=0 sent=[] error="not a number: \\"x\\""')
    assert e["error"] == 'not a number: "x"'
    e = parse_line('plugin=scripted_a config-error="unknown action <dance>"')
    assert e == {"plugin": "scripted_a", "config_error": "unknown action <dance>"}
