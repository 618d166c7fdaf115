
WeakAurasDB = {
	["profileKeys"] = {
		["旅行者 - 银色黎明"] = "Default",
	},
}
