local L = {}
L["LOADED"] = "Auctionator 已加载"
